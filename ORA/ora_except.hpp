#pragma once

#include "tk_except.hpp"

#include <string>

// an error reported by the oracle client: level 0, code 0x100000 | (number & 0xffff),
// text the client's message (with its ORA- prefix) as utf-8, and the number's kind
class ora_exception : public tk_exception {
public:
    ora_exception(int error_number, const std::string& message);
};

// a value oracle would store as another one: its record is reported and not written
class ora_value_exception : public tk_exception {
public:
    explicit ora_value_exception(const std::string& message);
};

// an oracle error of a step of the engine's own (a catalogue query): the step named
// before the client's text, as in "Cannot read the tables of the Oracle schema: ORA-..."
class ora_step_exception : public tk_exception {
public:
    ora_step_exception(const std::string& step, const tk_exception& cause);
};

// an update that found no row by the record's key
class ora_missing_row_exception : public tk_exception {
public:
    ora_missing_row_exception();
};

// a row whose commit lost the connection to the server (ORA-03113, ORA-03114, ORA-03135):
// the server may have committed it before the connection ended
class ora_commit_exception : public tk_exception {
public:
    explicit ora_commit_exception(const tk_exception& lost);

    // the error of a call that commits leaves the row's outcome unknown; not_connected
    // counts too for a commit alone (ORA-03114: the reply may be what was lost)
    static bool leaves_outcome_unknown(const tk_exception& e, bool not_connected);
};

// oracle error codes as the rest of the system sees them
constexpr int ora_error_code(int error_number) { return 0x100000 | (error_number & 0xFFFF); }
