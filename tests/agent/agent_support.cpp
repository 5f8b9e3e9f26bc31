/*
 * Starts the program under test as a child process, either waiting for it (the run_* functions,
 * all through run_program and test_run_process) or leaving it running (kestrun_process), and in
 * both cases without the runner's PG* variables, so the client library reads only what args and
 * env give it. The run_* variants differ only in the command put before KESTRUN_PATH: timeout and
 * prlimit, prlimit alone, or sh. A kestrun_process holds its child's pid until running(), stop()
 * or kill() reaps it, after which m_pid is -1.
 */
#include "agent_support.hpp"

#include "test_ora.hpp"
#include "test_wait.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

kestrun_result run_program(std::vector<std::string> argv, const std::vector<std::string>& args,
                           const std::vector<std::string>& env)
{
    // The names are collected first and unset afterwards, because unsetenv changes the environ
    // array being walked; the removal lasts for the rest of the test process.
    std::vector<std::string> pg_names;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PG", 0) == 0)
            pg_names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : pg_names)
        unsetenv(name.c_str());

    argv.insert(argv.end(), args.begin(), args.end());
    kestrun_result result;
    result.exit_code = test_run_process(argv, env, "", &result.out, &result.err);
    return result;
}

} // namespace

kestrun_result run_kestrun(const std::vector<std::string>& args,
                           const std::vector<std::string>& env)
{
    return run_program({KESTRUN_PATH}, args, env);
}

kestrun_result run_kestrun_bounded(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env)
{
    // timeout sends SIGKILL once test_deadline.count() has passed, which is why a hung run ends
    // with 137; 256 << 20 is 268435456 bytes, 256 MiB.
    std::vector<std::string> argv{"/usr/bin/timeout", "--signal=KILL",
                                  std::to_string(test_deadline.count())};
    // the address sanitizer maps terabytes of shadow as it starts: its build is bounded in
    // time alone, the plain build in memory too
    if (std::string(SANITIZER_PRELOAD).empty())
        argv.insert(argv.end(), {"/usr/bin/prlimit", "--as=" + std::to_string(256 << 20), "--"});
    argv.push_back(KESTRUN_PATH);
    return run_program(argv, args, env);
}

kestrun_result run_kestrun_size_limited(unsigned long bytes, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env)
{
    // the limit's signal ends a process unless ignored, and what is ignored stays ignored in
    // a program started: the program must meet the limit as a shell's user would
    signal(SIGXFSZ, SIG_DFL);
    // prlimit sets the limit on the program alone, so the test process can still write files
    // freely.
    return run_program({"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--",
                        KESTRUN_PATH},
                       args, env);
}

kestrun_result run_kestrun_redirected(const std::string& redirection, unsigned long bytes,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& env)
{
    std::vector<std::string> argv;
    // bytes 0 means no file size limit at all.
    if (bytes != 0) {
        signal(SIGXFSZ, SIG_DFL);
        argv = {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--"};
    }
    // The shell sees $0 as KESTRUN_PATH and $@ as the args that run_program appends, so ">
    // /dev/full" gives exec "$0" "$@" > /dev/full; exec replaces the shell, so the exit code is
    // the program's own.
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection, KESTRUN_PATH});
    return run_program(argv, args, env);
}

kestrun_process::kestrun_process(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const std::string& output)
{
    std::vector<std::string> argv{KESTRUN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envs;
    // execve takes a whole environment, so one is built: inherited entries minus PG* and minus any
    // whose name an env entry gives again.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PG", 0) == 0)
            continue;
        bool replaced = false;
        for (const std::string& x : env)
            replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    // The char pointers stay valid because argv and envs are not changed after this point;
    // building them before fork leaves the child only open, dup2 and execve to call.
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : envs)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int out = output.empty() ? null
                                       : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        execve(cargv[0], cargv.data(), cenv.data());
        // Reached only if execve failed; _exit skips the parent's atexit handlers and buffered
        // output.
        _exit(127);
    }
}

kestrun_process::~kestrun_process()
{
    kill();
}

bool kestrun_process::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child still lives; any other result means it was reaped or
    // cannot be waited for.
    if (waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    m_pid = -1;
    return false;
}

void kestrun_process::kill()
{
    if (m_pid > 0)
        stop(SIGKILL);
}

int kestrun_process::stop(int signal)
{
    if (m_pid <= 0)
        throw std::logic_error("the process has ended already");
    ::kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n', so "a\nb\n" gives {"a", "b"} with no empty last line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string table_line(const std::string& name, int records)
{
    // table_line("t", 3) gives "Converting table t(3 records)\n".
    return "Converting table " + name + "(" + std::to_string(records) + " records)\n";
}
