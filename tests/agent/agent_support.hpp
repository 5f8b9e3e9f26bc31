#pragma once

#include "test_files.hpp"

#include <string>
#include <vector>

// what one run of kestrun left behind
struct kestrun_result {
    int exit_code = -1;     // as the shell sees it: 0..255
    std::string out;
    std::string err;
};

// runs the program with the arguments and waits for it. env holds "NAME=value" entries
// that replace or add variables; no PG* variable reaches the program (libpq would read them)
kestrun_result run_kestrun(const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {});
// the same with a limit to the size of the files the program writes (`ulimit -f`, in bytes),
// set in the program alone, which gets the limit's signal as the system sends it
kestrun_result run_kestrun_size_limited(unsigned long bytes, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env = {});

// the same under sh, with the program's standard output and error redirected as the shell
// text says ("> /dev/full", ">> 'FILE' 2>&1"; out and err keep what still reaches the pipes),
// and under a limit to the size of the files it writes when bytes is not 0
kestrun_result run_kestrun_redirected(const std::string& redirection, unsigned long bytes,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& env = {});

// the same with at most 256 MiB of address space, four times what a run that ends at the
// start takes: a program that reads a file whole fails, instead of growing with it. one
// still running after the test deadline (one that waits on a pipe) is killed (137)
kestrun_result run_kestrun_bounded(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {});

// a kestrun started without waiting for it (its output goes nowhere, or both standard output
// and error into the file output); kill() ends it at once, as a power cut or kill -9 would,
// and the destructor does so for one still running
class kestrun_process {
public:
    kestrun_process(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& output = "");
    ~kestrun_process();
    kestrun_process(const kestrun_process&) = delete;
    kestrun_process& operator=(const kestrun_process&) = delete;

    bool running();
    void kill();
    // sends the signal, waits for the end and returns the exit code as the shell sees it
    // (128 + the signal for a process the signal ended)
    int stop(int signal);

private:
    int m_pid = -1;
};

// the lines of a text, without their line feeds
std::vector<std::string> lines_of(const std::string& text);

// the console's progress line for one table
std::string table_line(const std::string& name, int records);
