/*
 * Supplies the default behaviour of the conversion hooks and a helper that words a table's
 * unwritten records. The defaults report a missing table through the error handler, with the table
 * as context. A standard exception is traced and, unless the task is silent, also written to
 * standard error.
 */
#include "conversion_hooks.hpp"

#include "error_handler.hpp"
#include "tarnova_convertor.hpp"
#include "tk_log.hpp"

#include <cstdio>

std::string unwritten_records_text(long long records)
{
    if (records < 0)
        return "None of its records were written (their number could not be read)";
    const std::string count = std::to_string(records);
    // For example, 5 gives "5 of 5 records were not written", and 0 gives an empty text, so a
    // table without records gets no remark.
    return records == 0 ? "" : count + " of " + count + " records were not written";
}

void conversion_hooks::on_prepare(udb_converter&, udb_database&) {}

void conversion_hooks::on_database(const std::wstring&, std::uint32_t) {}

void conversion_hooks::on_missing_table(const std::wstring& name)
{
    error_handler& handler = error_handler::instance();
    handler.set_context(name);
    handler.handle(tk_exception("Table does not exist in the source database", tk_level_go_on),
                   false);
}

void conversion_hooks::on_table(const std::wstring&, std::uint32_t) {}

void conversion_hooks::on_std_exception(const std::exception& e)
{
    tk_trace(3, "ERROR:\n%s", e.what());
    if (tarnova_convertor::has_instance() && tarnova_convertor::instance().is_silent())
        return;
    std::fprintf(stderr, "%s\n", e.what());
    std::fflush(stderr);
}
