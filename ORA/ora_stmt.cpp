/*
 * Wraps one client statement handle. The constructor allocates it from the session's environment,
 * and the destructor frees it. prepare sends the text as UTF-16, and each client call's status
 * goes through the session's check_status. The free functions build on it in the order prepare,
 * define, execute: they run a statement and return its row count, count the rows of a table or
 * query, and read and parse the server banner. The session caches the parsed version.
 */
#include "ora_stmt.hpp"

#include "ora_except.hpp"
#include "ora_util.hpp"
#include "tk_except.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <sstream>
#include <vector>

ora_stmt::ora_stmt(ora_session& session) : m_session(session)
{
    tk_trace(1, "ora_stmt::ctor");
    void* h = nullptr;
    session.check_status(oci().OCIHandleAlloc(session.handles().env, &h, OCI_HTYPE_STMT, 0,
                                              nullptr),
                         "OCIHandleAlloc");
    // The handle is stored only after the allocation status was checked.
    m_stmt = static_cast<OCIStmt*>(h);
}

ora_stmt::~ora_stmt()
{
    tk_trace(1, "ora_stmt::dtor");
    if (m_stmt)
        oci().OCIHandleFree(m_stmt, OCI_HTYPE_STMT);
    tk_trace(1, "ora_stmt::dtor - END");
}

void ora_stmt::prepare(const std::wstring& sql)
{
    const std::u16string text = ora_to_utf16(sql);
    // The client takes the text's length in bytes, not in UTF-16 units.
    m_session.check_status(oci().OCIStmtPrepare(m_stmt, m_session.handles().err, ora_text(text),
                                                ora_byte_len(text), OCI_NTV_SYNTAX,
                                                OCI_DEFAULT),
                           "OCIStmtPrepare");
}

sword ora_stmt::execute(ub4 iters, ub4 mode)
{
    const ora_handles& h = m_session.handles();
    // With a SELECT, one iteration also fetches the first row into any defined buffers; the
    // counting and version readers rely on that.
    return m_session.check_status(
        oci().OCIStmtExecute(h.svc, m_stmt, h.err, iters, 0, nullptr, nullptr, mode),
        "OCIStmtExecute");
}

sword ora_stmt::fetch()
{
    return m_session.check_status(
        oci().OCIStmtFetch(m_stmt, m_session.handles().err, 1, OCI_FETCH_NEXT, OCI_DEFAULT),
        "OCIStmtFetch");
}

int ora_stmt::row_count()
{
    ub4 rows = 0;
    m_session.check_status(oci().OCIAttrGet(m_stmt, OCI_HTYPE_STMT, &rows, nullptr,
                                            OCI_ATTR_ROW_COUNT, m_session.handles().err),
                           "OCIAttrGet");
    // A count above INT_MAX is clamped to INT_MAX rather than wrapping negative.
    return rows > ub4(INT_MAX) ? INT_MAX : int(rows);
}

int ora_run_statement(ora_session& session, const std::wstring& sql)
{
    tk_wtrace(2, L"ora_database::query(%ls)", sql.c_str());
    ora_stmt stmt(session);
    stmt.prepare(sql);
    stmt.execute(1);
    // For DML, this is the number of rows the statement affected.
    return stmt.row_count();
}

int ora_count_rows(ora_session& session, const std::wstring& name, bool is_query)
{
    tk_wtrace(2, L"ora_engine::get_records_cnt(%ls)", name.c_str());
    if (!session.is_logged_on())
        throw tk_mail_assertion("ora_engi", 342);

    // A query text is counted as a subquery; a name is counted through its quoted form.
    const std::wstring sql = is_query ? L"SELECT COUNT(*) FROM (" + name + L")"
                                      : L"SELECT COUNT(*) FROM " + ora_quoted_name(name);
    ora_stmt stmt(session);
    stmt.prepare(sql);
    sb4 count = 0;
    OCIDefine* def = nullptr;
    // The count is defined before execute, so the single-iteration execute fills it.
    session.check_status(oci().OCIDefineByPos(stmt, &def, session.handles().err, 1, &count,
                                              sizeof count, SQLT_INT, nullptr, nullptr, nullptr,
                                              OCI_DEFAULT),
                         "OCIDefineByPos");
    // COUNT(*) always yields one row, so no data means something is broken.
    if (stmt.execute(1) == OCI_NO_DATA)
        throw tk_mail_assertion("ora_engi", 360);
    return count;
}

unsigned ora_parse_version(const std::string& banner)
{
    std::istringstream in(banner);
    std::string piece;
    // Traced: "Release 19.0.0.0.0" gives 19, 0, 0 and so 0x130000. A piece like "19c" yields one
    // number only and is skipped.
    while (std::getline(in, piece, ' ')) {
        if (piece.empty() || !std::isdigit(static_cast<unsigned char>(piece[0])))
            continue;
        int major = 0, minor = 0, patch = 0;
        if (std::sscanf(piece.c_str(), "%d.%d.%d", &major, &minor, &patch) == 3) {
            tk_trace(1, "Got Oracle version: %d,%d,%d", major, minor, patch);
            // The major number takes the upper bits, and the minor and the patch take eight bits
            // each.
            return (unsigned(major) << 16) | (unsigned(minor) << 8) | unsigned(patch);
        }
    }
    return 0;
}

unsigned ora_server_version(ora_session& session)
try {
    if (!session.is_logged_on())
        throw tk_mail_assertion("ora_engi", 153);
    // the banner does not change within a logon
    if (session.get_version())
        return *session.get_version();
    tk_trace(2, "ora_engine::get_version");

    ora_stmt stmt(session);
    stmt.prepare(L"select * from v$version");
    // The buffer is 131072 bytes, which is 65536 UTF-16 units; the define takes its size in bytes.
    std::vector<char16_t> buffer(131072 / 2, 0);
    OCIDefine* def = nullptr;
    session.check_status(oci().OCIDefineByPos(stmt, &def, session.handles().err, 1,
                                              buffer.data(), sb4(buffer.size() * 2), SQLT_STR,
                                              nullptr, nullptr, nullptr, OCI_DEFAULT),
                         "OCIDefineByPos");
    // Only the first banner row is read, the one the execute fetched.
    if (stmt.execute(1) == OCI_NO_DATA)
        throw tk_mail_assertion("ora_engi", 171);
    const std::string banner = tk_to_utf8(ora_from_utf16(buffer.data(), buffer.size()));
    tk_trace(1, "Got versioned string:\n%s", banner.c_str());
    const unsigned version = ora_parse_version(banner);
    session.set_version(version);
    return version;
} catch (const ora_exception& e) {
    throw ora_step_exception("Cannot read the version of the Oracle server", e);
}
