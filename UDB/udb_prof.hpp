#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// a profile's blanks, spaces and tabs, taken off both ends (right: the end) as a profile
// reads its lines, keys and 0/1 or digit values
std::wstring udb_prof_trim(const std::wstring& text);
std::wstring udb_prof_trim_right(const std::wstring& text);

class tk_line_reader;

// one conversion's settings: sections of keys and values in ordinal utf-16 order.
// the file is utf-8 without a byte-order mark, "\r\n" line ends; see store for what
// cannot be written
class udb_profile {
public:
    using t_section = std::map<std::wstring, std::wstring>;

    // "Available Queries", "Selected Tables" and "Generic settings" always exist
    udb_profile();

    void add_section(const std::wstring& name);
    // a key already present keeps its value
    void set_value(const std::wstring& section, const std::wstring& key,
                   const std::wstring& value);
    // empty when the section or the key does not exist; both matched exactly
    std::wstring get_value(const std::wstring& section, const std::wstring& key) const;

    const t_section& get_available_queries() const;
    const t_section& get_selected_tables() const;
    // every section by name
    const std::map<std::wstring, t_section>& get_sections() const { return m_sections; }

    // a file that does not open raises tk_exception (level 1). false, with get_fault telling
    // why where it can, when the file is not read as a profile: it is no regular file, it is
    // larger than max_file_size, a line is longer than max_read_line, holds a NUL or is not
    // utf-8 text (reading stops there), the file says nothing (only blanks, or only a
    // byte-order mark), a read fails, an entry comes before any section. the first value of a
    // key wins; every later value of it that is written otherwise is kept as a conflict
    bool load(const std::wstring& file);

    // far beyond what store writes (max_line_bytes a line) and any real profile: a file over
    // them is something else, and is not read into memory
    static constexpr std::size_t max_read_line = 64 * 1024;
    static constexpr std::uint64_t max_file_size = 8 * 1024 * 1024;
    // the format's limit a line, line end not counted: other readers cut longer lines
    static constexpr std::size_t max_line_bytes = 4095;

    // why the last load read no profile
    enum class fault {
        none,
        empty,
        directory,
        not_a_file,      // a pipe or a device
        unopened,        // there but does not open (no permission): get_fault_error tells why
        too_large,
        read_error,      // get_fault_error tells why
        out_of_memory,
        not_text,        // line: not utf-8 text
        nul_byte,        // line: holds a NUL
        too_long,        // line: longer than max_read_line
    };
    fault get_fault() const { return m_fault; }
    // the line (from 1) of the line faults, 0 for the others
    std::size_t get_unreadable_line() const { return m_unreadable_line; }
    int get_fault_error() const { return m_fault_error; }

    // a key the loaded file gave a second value written otherwise than its first
    struct conflict {
        std::wstring section;
        std::wstring key;
        std::wstring first;
        std::wstring other;
    };
    // in file order
    const std::vector<conflict>& get_conflicts() const { return m_conflicts; }
    // the loaded file's line (from 1) of the section's first header, or of the key's first
    // entry in the section; 0 when the file did not give it
    std::size_t get_line(const std::wstring& section) const;
    std::size_t get_line(const std::wstring& section, const std::wstring& key) const;
    // true when the whole file was written. false, and the file untouched, when a
    // section, key or value would not read back as it is (a key with "=", a line
    // break, blanks at a key's ends or a value's end, a line that reads as a header,
    // a line of more than 4095 bytes). the file is created with mode 0600; an existing
    // one keeps at most its owner's read and write (false, untouched, when that fails).
    // error, when given, gets the errno of a file that could not be opened or written,
    // 0 when the profile was refused
    bool store(const std::wstring& file, int* error = nullptr) const;

    // why store would refuse the profile: the first entry, in file order, whose line
    // would not read back as it is (section and key empty for a section header)
    struct refusal {
        enum reason_t { none, trailing_blank, line_break, too_long, other } reason = none;
        std::wstring section;
        std::wstring key;
    };
    refusal store_refusal() const;

private:
    t_section& section(const std::wstring& name);
    bool read_lines(tk_line_reader& reader);

    std::map<std::wstring, t_section> m_sections;
    std::vector<conflict> m_conflicts;
    std::map<std::wstring, std::size_t> m_section_lines;
    std::map<std::pair<std::wstring, std::wstring>, std::size_t> m_key_lines;
    std::size_t m_unreadable_line = 0;
    fault m_fault = fault::none;
    int m_fault_error = 0;
};
