/*
 * Reads one line per next call from a descriptor the reader owns. fill refills a fixed buffer, and
 * next builds each line until LF, end of file or a limit. Once a status other than line is met,
 * m_status keeps it and every later call returns it.
 */
#include "tk_lines.hpp"

#include <cerrno>
#include <unistd.h>

tk_line_reader::tk_line_reader(int fd, std::size_t max_line, std::uint64_t max_size)
    : m_fd(fd), m_max_line(max_line), m_max_size(max_size)
{
}

tk_line_reader::~tk_line_reader()
{
    if (m_fd >= 0)
        close(m_fd);
}

tk_line_reader::status tk_line_reader::next(std::string& text)
{
    text.clear();
    if (m_status != line)
        return m_status;
    // The number is raised before reading so that a refused line also reports its own number; it
    // is taken back when end of file comes with no text.
    ++m_number;
    for (;;) {
        if (m_pos == m_size && !fill()) {
            if (m_status != end)
                return m_status;
            if (text.empty()) {
                --m_number;
                return end;
            }
            return end_line(text);
        }
        const char c = m_buffer[m_pos++];
        if (c == '\n')
            return end_line(text);
        if (c == '\0')
            return m_status = nul_byte;
        // one byte more for the CR of a CR LF end
        if (text.size() > m_max_line) {
            text.clear();
            return m_status = too_long;
        }
        text += c;
    }
}

tk_line_reader::status tk_line_reader::end_line(std::string& text)
{
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.size() > m_max_line) {
        text.clear();
        return m_status = too_long;
    }
    return line;
}

bool tk_line_reader::fill()
{
    for (;;) {
        const ssize_t got = read(m_fd, m_buffer, sizeof m_buffer);
        if (got > 0) {
            m_pos = 0;
            m_size = static_cast<std::size_t>(got);
            m_total += m_size;
            // a file that grew past its size, or one that tells none
            if (m_total > m_max_size) {
                m_status = too_large;
                return false;
            }
            return true;
        }
        if (got == 0) {
            m_status = end;
            return false;
        }
        // A read cut short by a signal is retried; any other failure keeps its errno for error().
        if (errno != EINTR) {
            m_error = errno;
            m_status = read_error;
            return false;
        }
    }
}
