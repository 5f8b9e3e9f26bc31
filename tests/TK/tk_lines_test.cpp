/*
 * Tests a reader that takes lines from a file descriptor under a per-line byte limit and a total
 * byte limit. It also tests the helpers that classify a path before opening it for reading.
 * read_all drains a reader into its lines followed by one "#status@number" entry. Each case
 * therefore compares, as one vector, the lines read and where and why reading stopped.
 */
#include "tk_lines.hpp"
#include "tk_test_files.hpp"
#include "tk_utils.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// every status and line of a reader until it stops
std::vector<std::string> read_all(tk_line_reader& reader)
{
    std::vector<std::string> seen;
    std::string text;
    for (;;) {
        const tk_line_reader::status s = reader.next(text);
        if (s != tk_line_reader::line) {
            // The final entry records the stop status and the reader's line number at that point.
            seen.push_back("#" + std::to_string(s) + "@" + std::to_string(reader.number()));
            return seen;
        }
        seen.push_back(text);
    }
}

} // namespace

TEST(tk_line_reader, lines_and_where_the_reading_stops)
{
    using strings = std::vector<std::string>;
    const auto end = "#" + std::to_string(tk_line_reader::end);
    const auto nul = "#" + std::to_string(tk_line_reader::nul_byte);
    const auto too_long = "#" + std::to_string(tk_line_reader::too_long);
    const struct {
        std::string bytes;
        strings seen;
    } cases[] = {
        {"", {end + "@0"}},
        {"a\r\n\nb\r\nc", {"a", "", "b", "c", end + "@4"}},
        // a CR inside a line is its own; an empty last line is none
        {"a\rb\n\n", {"a\rb", "", end + "@2"}},
        {"12345\r\n123456\n", {"12345", too_long + "@2"}},
        {"123456", {too_long + "@1"}},
        {"12345\r", {"12345", end + "@1"}},
        {std::string("ab\ncd\0ef\n", 9), {"ab", nul + "@2"}},
    };
    test_temp_dir dir{"tk_test"};
    for (const auto& c : cases) {
        tk_line_reader reader(open(dir.write("f", c.bytes).c_str(), O_RDONLY), 5, 1000);
        EXPECT_EQ(read_all(reader), c.seen) << c.bytes;
    }
}

TEST(tk_line_reader, file_past_its_size_limit_stops_the_reading)
{
    // a pipe tells no size: the bytes read count
    int fds[2];
    // A pipe has no size to check up front, so the 10000-byte limit must be hit during reading of
    // the 20000 newlines.
    ASSERT_EQ(pipe(fds), 0);
    const std::string lines(20000, '\n');
    ASSERT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fds[1]);
    tk_line_reader reader(fds[0], 10, 10000);
    std::string text;
    std::size_t read = 0;
    tk_line_reader::status s;
    while ((s = reader.next(text)) == tk_line_reader::line)
        ++read;
    EXPECT_EQ(s, tk_line_reader::too_large);
    EXPECT_LE(read, 10000u);
    // Once it reports too large, the reader keeps reporting it.
    EXPECT_EQ(reader.next(text), tk_line_reader::too_large);
}

TEST(tk_utils, open_for_read_names_what_is_no_regular_file_without_waiting)
{
    test_temp_dir dir{"tk_test"};
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A path under a regular file counts as missing, while /dev/zero and a fifo count as other.
    const struct {
        std::string path;
        tk_file_kind kind;
    } cases[] = {
        {dir.write("f", "abc"), tk_file_kind::regular},
        {dir.path(), tk_file_kind::directory},
        {fifo, tk_file_kind::other},
        {"/dev/zero", tk_file_kind::other},
        {dir.file("none"), tk_file_kind::missing},
        {dir.file("f") + "/x", tk_file_kind::missing},
        // there, but it does not open: never said not to exist
        {dir.file("loop"), tk_file_kind::unreadable},
    };
    // A link named loop that points at itself exists but fails to open with ELOOP, so it must
    // count as unreadable, not missing.
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    for (const auto& c : cases) {
        // Values that every call must overwrite: size must become 0 for everything except the
        // 3-byte regular file.
        tk_file_kind kind = tk_file_kind::missing;
        std::uint64_t size = 99;
        const int fd = tk_open_for_read(c.path, kind, size);
        // errno is saved before the EXPECT macros can change it.
        const int error = errno;
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_EQ(fd >= 0, c.kind == tk_file_kind::regular) << c.path;
        EXPECT_EQ(size, c.kind == tk_file_kind::regular ? 3u : 0u) << c.path;
        if (fd >= 0)
            close(fd);
        if (c.kind == tk_file_kind::unreadable) {
            EXPECT_EQ(error, ELOOP) << c.path;
        }
        // Classifying without opening must agree with the kind that tk_open_for_read reported.
        EXPECT_EQ(tk_get_file_kind(c.path), c.kind) << c.path;
    }
}
