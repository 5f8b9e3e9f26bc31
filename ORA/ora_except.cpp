/*
 * Builds the Oracle-side exceptions on tk_exception. ora_exception turns a client error number
 * into a code and a kind. The step exception and the commit exception wrap an earlier error in a
 * longer message. The missing-row and value exceptions state their own message with a kind of
 * their own.
 */
#include "ora_except.hpp"

#include "tk_log.hpp"

ora_exception::ora_exception(int error_number, const std::string& message)
    : tk_exception(message, 0)
{
    set_code(ora_error_code(error_number));
    // the only place where oracle's numbers become kinds (ORA-00001, ORA-00054)
    switch (error_number & 0xFFFF) {
    case 1:
        set_kind(tk_error_kind::duplicate_key);
        break;
    case 54:
        set_kind(tk_error_kind::resource_busy);
        break;
    default:
        set_kind(tk_error_kind::database);
    }
    tk_trace(2, "ora_exception::ctor");
}

ora_step_exception::ora_step_exception(const std::string& step, const tk_exception& cause)
    : tk_exception(step + ": " + cause.what(), cause.get_level())
{
    // The cause's level and kind are carried over, so a caller that branches on the kind sees the
    // original error's kind behind the step's name.
    set_kind(cause.get_kind());
    tk_trace(2, "ora_step_exception::ctor");
}

ora_missing_row_exception::ora_missing_row_exception()
    : tk_exception("The record cannot be updated: no row of the table has its key", 0)
{
    set_kind(tk_error_kind::missing_row);
}

ora_commit_exception::ora_commit_exception(const tk_exception& lost)
    : tk_exception(std::string("The connection to Oracle was lost as the record was committed: "
                               "whether Oracle wrote it is unknown (")
                       + lost.what() + ")",
                   0)
{
    set_kind(tk_error_kind::unknown_outcome);
    tk_trace(2, "ora_commit_exception::ctor");
}

bool ora_commit_exception::leaves_outcome_unknown(const tk_exception& e, bool not_connected)
{
    const int code = e.get_code();
    return code == ora_error_code(3113) || code == ora_error_code(3135)
           || (not_connected && code == ora_error_code(3114));
}

ora_value_exception::ora_value_exception(const std::string& message) : tk_exception(message, 0)
{
    set_kind(tk_error_kind::bad_value);
    tk_trace(2, "ora_value_exception::ctor");
}
