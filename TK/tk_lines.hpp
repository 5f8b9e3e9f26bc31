#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// a text file's lines read in blocks, each line and the whole file within limits: a file
// without line ends, or one that never ends, stops the reading instead of filling the memory
class tk_line_reader {
public:
    enum status { line, end, nul_byte, too_long, too_large, read_error };

    // takes the descriptor and closes it
    tk_line_reader(int fd, std::size_t max_line, std::uint64_t max_size);
    ~tk_line_reader();
    tk_line_reader(const tk_line_reader&) = delete;
    tk_line_reader& operator=(const tk_line_reader&) = delete;

    // the next line without its LF or CR LF end. an empty last line without a line end is no
    // line. a NUL byte, a line of more than max_line bytes or a file of more than max_size
    // bytes stop the reading where they are met, as does a failed read (errno in error());
    // every call after that gives the same status
    status next(std::string& text);
    // the line given or refused last, from 1
    std::size_t number() const { return m_number; }
    int error() const { return m_error; }

private:
    status end_line(std::string& text);
    // false at the end of the file or on a fault (m_status set)
    bool fill();

    int m_fd;
    std::size_t m_max_line;
    std::uint64_t m_max_size;
    std::uint64_t m_total = 0;
    char m_buffer[8192];
    std::size_t m_pos = 0;
    std::size_t m_size = 0;
    std::size_t m_number = 0;
    int m_error = 0;
    // the status that ends the reading, once met
    status m_status = line;
};
