#include "console.hpp"

#include "error_handler.hpp"
#include "tarnova_convertor.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"

#include <atomic>
#include <cerrno>

std::string console_name(const std::wstring& name)
{
    return tk_to_ansi(tk_escape_controls(name, true));
}

namespace {

// the first error of a console stream, kept for the one line that says it
std::atomic<int> console_write_error{0};

void note_console_error(std::FILE* stream)
{
    int none = 0;
    if (std::ferror(stream))
        console_write_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}

} // namespace

void console_line(std::FILE* stream, const std::string& text)
{
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    note_console_error(stream);
}

bool console_output_lost()
{
    // stdio keeps the error of any write through the stream, console_line's or another's
    for (std::FILE* stream : {stdout, stderr}) {
        errno = 0;
        std::fflush(stream);
        note_console_error(stream);
    }
    if (!std::ferror(stdout) && !std::ferror(stderr))
        return false;
    // said where it may still be read: standard error, when it is not what failed
    if (!std::ferror(stderr)) {
        std::fprintf(stderr, "The console output of this run is incomplete: it cannot be "
                             "written: %s.\n",
                     tk_error_text(console_write_error).c_str());
        std::fflush(stderr);
    }
    return true;
}

void fatal_exit(const std::string& message)
{
    tk_trace(3, "%s", message.c_str());
    if (!tarnova_convertor::instance().is_silent())
        console_line(stderr, message);
    error_handler::end_process(-1);
}
