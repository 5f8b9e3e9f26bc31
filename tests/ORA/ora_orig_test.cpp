// the table comments that record a table's source: what each form reads as, those of earlier
// versions included

#include "ora_orig.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct origin_case {
    std::wstring comment;
    std::wstring source;   // empty: no record
    bool upper_case;
    bool schema_in_name;
    std::wstring created_as;
};

} // namespace

TEST(ora_orig, a_table_comment_reads_as_the_record_it_is)
{
    const origin_case cases[] = {
        // earlier versions: the form follows from the point, the name made as is unknown
        {L"Quilmot source table: public.x y", L"public.x y", false, true, L""},
        {L"Quilmot source table: x y", L"x y", false, false, L""},
        {L"Quilmot source table (upper case): public.t", L"public.t", true, true, L""},
        {L"Quilmot source table (upper case): t", L"t", true, false, L""},
        // this version's: the form and the name made as are said
        {L"Quilmot source table (Oracle name public_pk): public.pk", L"public.pk", false, true,
         L"public_pk"},
        {L"Quilmot source table (no schema, Oracle name public_pk00000): public.pk", L"public.pk",
         false, false, L"public_pk00000"},
        {L"Quilmot source table (upper case, no schema, Oracle name T): t", L"t", true, false,
         L"T"},
        {L"Quilmot source table (Oracle name t): s.a (b): c", L"s.a (b): c", false, true, L"t"},
        // not a record: the user's words, or marks this version does not know
        {L"Quilmot source table: ", L"", false, true, L""},
        {L"Quilmot source table (sideways): t", L"", false, true, L""},
        {L"Quilmot source table (upper case: t", L"", false, true, L""},
        {L"quilmot source table: t", L"", false, true, L""},
        {L"a table of ours", L"", false, true, L""},
    };
    for (const origin_case& c : cases) {
        SCOPED_TRACE(std::string(c.comment.begin(), c.comment.end()));
        const ora_table_origin found = ora_table_origin_of(c.comment);
        EXPECT_EQ(found.source, c.source);
        if (c.source.empty())
            continue;
        EXPECT_EQ(found.upper_case, c.upper_case);
        EXPECT_EQ(found.schema_in_name, c.schema_in_name);
        EXPECT_EQ(found.created_as, c.created_as);
    }
}

TEST(ora_orig, a_record_written_reads_back_as_written)
{
    for (const bool upper : {false, true})
        for (const bool schema : {false, true}) {
            const ora_table_origin written{L"public.a b", upper, schema, L"public_a_b00000"};
            const ora_table_origin read = ora_table_origin_of(ora_table_origin_comment(written));
            EXPECT_EQ(read.source, written.source);
            EXPECT_EQ(read.upper_case, upper);
            EXPECT_EQ(read.schema_in_name, schema);
            EXPECT_EQ(read.created_as, written.created_as);
        }
    EXPECT_EQ(ora_table_origin_comment({L"x", false, false, L"x"}),
              L"Quilmot source table (no schema, Oracle name x): x");
    EXPECT_EQ(ora_table_origin_comment({L"public.x", true, true, L"PUBLIC_X"}),
              L"Quilmot source table (upper case, Oracle name PUBLIC_X): public.x");
}

// a record of an earlier version holds no name made as: the names the naming rules could have
// given its source table are the run's, any other one the user's
TEST(ora_orig, an_earlier_versions_record_is_the_runs_under_a_name_a_run_gives)
{
    const std::wstring long_name = L"a table name that is well over thirty bytes";
    const struct {
        std::wstring table;
        std::wstring source;
        bool upper_case;
        bool named_by_a_run;
    } cases[] = {
        {L"t", L"t", false, true},
        {L"t00000", L"t", false, true},
        {L"x_y00001", L"x y", false, true},
        {L"public_x_y", L"public.x y", false, true},
        {L"X_Y", L"x y", true, true},
        {L"T", L"t", true, true},
        {L"a_table_name_that_is_well_ove", long_name, false, true},
        {L"a_table_name_that_is_wel00000", long_name, false, true},
        {L"t_bak", L"t", false, false},
        {L"backup_t", L"t", false, false},
        {L"T", L"t", false, false},
        {L"t", L"t", true, false},
        {L"x_y_old00000", L"x y", false, false},
        {L"00000", L"t", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table.begin(), c.table.end()));
        EXPECT_EQ(ora_named_by_a_run(c.table, {c.source, c.upper_case, true, L""}),
                  c.named_by_a_run);
    }
}
