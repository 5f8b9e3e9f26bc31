#include "tab_file.hpp"

#include "console.hpp"
#include "tarnova_convertor.hpp"
#include "tk_lines.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"

#include <cerrno>
#include <vector>

namespace {

const char missing_file[] =
    "Table names file does not exist.\nPlease verify the correct path/name was given.";
const char utf8_mark[] = "\xEF\xBB\xBF";
// far beyond any schema-qualified postgresql name; a longer line is no table name,
// and reading it whole would let a file without line ends fill the memory
const std::size_t max_line = 64 * 1024;
// far beyond the list of any real database: a larger file is something else
const std::uint64_t max_size = 8 * 1024 * 1024;
const std::string max_size_text = "8 MiB";

// a read error, a NUL byte, a line or a file over the limit end the program: a partial list
// would convert other tables than the user named
[[noreturn]] void refuse(const std::string& what)
{
    fatal_exit("Table names file " + what
               + ".\nPlease verify the file is a text file with one table name per line.");
}

} // namespace

void process_tab_file(const std::string& path)
{
    tk_trace(1, "process_tab_file(%s)", path.c_str());
    tk_file_kind kind = tk_file_kind::missing;
    std::uint64_t size = 0;
    const int fd = tk_open_for_read(path, kind, size);
    if (kind == tk_file_kind::missing)
        fatal_exit(missing_file);
    if (kind == tk_file_kind::unreadable)
        fatal_exit(std::string("Table names file cannot be read: ") + tk_error_text(errno)
                   + ".\nPlease verify the path and that the file may be read.");
    if (kind != tk_file_kind::regular)
        fatal_exit(std::string("Table names file is ")
                   + (kind == tk_file_kind::directory ? "a directory" : "a device or a pipe")
                   + ", not a file.\nPlease verify the correct path/name was given.");
    tk_line_reader file(fd, max_line, max_size);
    if (size > max_size)
        refuse("is larger than " + max_size_text + ", which no list of tables is");

    enum class encoding { unknown, utf8, ansi } kind_of_text = encoding::unknown;
    std::vector<std::wstring> names;
    std::string line;
    for (;;) {
        const tk_line_reader::status status = file.next(line);
        if (status == tk_line_reader::end)
            break;
        const std::string number = std::to_string(file.number());
        switch (status) {
        case tk_line_reader::nul_byte:
            refuse("holds a NUL byte on line " + number);
        case tk_line_reader::too_long:
            refuse("has a line longer than " + std::to_string(max_line) + " bytes (line " + number
                   + ")");
        case tk_line_reader::too_large:
            refuse("is larger than " + max_size_text + ", which no list of tables is");
        case tk_line_reader::read_error:
            fatal_exit(std::string("Table names file cannot be read: ")
                       + tk_error_text(file.error())
                       + ".\nPlease verify the file can be read to its end.");
        default:
            break;
        }
        if (line.empty())
            continue;
        if (kind_of_text == encoding::unknown) {
            kind_of_text = line.rfind(utf8_mark, 0) == 0 ? encoding::utf8 : encoding::ansi;
            if (kind_of_text == encoding::utf8) {
                line.erase(0, sizeof utf8_mark - 1);
                if (line.empty())
                    continue;
            }
        }
        names.push_back(kind_of_text == encoding::utf8 ? tk_from_utf8(line) : tk_to_unicode(line));
    }
    // an empty list would mean every table of the source: not what a list asks for
    if (names.empty())
        fatal_exit("Table names file lists no table.\nPlease verify the correct path/name was given.");
    tarnova_convertor::instance().selected = std::move(names);
}
