// every source table keeps the Oracle table that records it, whatever named it: a partition
// listed alone, a table of schema public named without its schema, a table whose own name
// holds a point; and a table the user renamed is no longer the run's

#include "rerun_fixture.hpp"

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// the steps of one sequence in each mode that writes into a table it finds
std::vector<rerun_case> in_modes(const std::string& name, const std::string& source,
                                 const std::function<std::vector<rerun_step>(int)>& steps)
{
    // steps is called once per mode, so a lambda can vary expected rows or names by mode. All
    // three cases share the same source script.
    std::vector<rerun_case> cases;
    for (const int mode : {0, 1, 4})
        cases.push_back({name + " in mode " + std::to_string(mode), source, steps(mode)});
    return cases;
}

// Appended to step names so that a failing step shows its mode, e.g. " in mode 4".
std::string in_mode(int mode)
{
    return " in mode " + std::to_string(mode);
}

// a primary key as the destination lists it: the constraint and its index
strings keys(const std::string& name)
{
    // keys("zz_pkey") gives "zz_pkey\tP" and "zz_pkey\tUNIQUE", the tab-separated rows the
    // destination listing is compared with.
    return {name + "\tP", name + "\tUNIQUE"};
}

} // namespace

// Adds table-list files to the rerun fixture so that steps can convert only chosen source tables.
class kestrun_origins : public kestrun_rerun {
protected:
    // a table-list file of these lines
    std::string list(const std::string& file, const strings& names) const
    {
        // The names are joined one per line, so {"parted_east", "other"} becomes
        // "parted_east\nother\n".
        std::string text;
        for (const std::string& n : names)
            text += n + "\n";
        // Writes the text into the fixture's directory under file and returns the option that
        // points the tool at that path.
        return "--tab_file=" + dir.write(file, text);
    }
};

// parted is split by region: the east partition gets ids 1 and 3, the west one gets id 2. other is
// an unrelated table with one row, so the reports show counts of 2, 1 and 1.
static const std::string parted
    = "CREATE TABLE parted (id int, region varchar(10), PRIMARY KEY (id, region)) "
      "PARTITION BY LIST (region);"
      "CREATE TABLE parted_east PARTITION OF parted FOR VALUES IN ('east');"
      "CREATE TABLE parted_west PARTITION OF parted FOR VALUES IN ('west');"
      "INSERT INTO parted VALUES (1, 'east'), (2, 'west'), (3, 'east');"
      "CREATE TABLE other (id int PRIMARY KEY, v text);"
      "INSERT INTO other VALUES (1, 'one')";

TEST_F(kestrun_origins, a_partition_listed_alone_keeps_its_table_in_every_mode)
{
    // Lists the east partition and other, but not the partitioned parent.
    const std::string east = list("east.txt", {"parted_east", "other"});
    // "parted east" turns into the same destination name as parted_east, and its table is numbered
    // parted_east00000. The added row and the update test whether earlier tables are touched.
    const std::string add = "CREATE TABLE \"parted east\" (id int, region varchar(10));"
                            "INSERT INTO \"parted east\" VALUES (100, 'OTHER');"
                            "INSERT INTO parted VALUES (5, 'east'); UPDATE other SET v = 'ONE'";
    // what a merge keeps of the partition's first rows
    const dest_table east_before{"parted_east", "parted_east",
                                 strings{"1\teast", "3\teast"}};
    // The second step lists every table, so the partition's rows reach only parted's table.
    // parted_east keeps the rows 1 and 3 of the first step in each mode.
    run_cases(in_modes("a partition listed alone", parted, [&](int mode) {
        // In mode 1 the row of other keeps 'one' despite the source update, because the clashing
        // key is dropped.
        const dest_table other_now = mode == 1 ? dest_table{"other", "other", strings{"1\tone"}}
                                               : dest_table{"other", "other"};
        // Three steps: the partition alone makes parted_east with 2 rows. The full run reports
        // parted with 4 rows, the third east row included. The partition alone again finds its own
        // parted_east and reports 3 rows, leaving the numbered table to "parted east".
        return std::vector<rerun_step>{
            {"the partition alone", "", 0, 0,
             report(2, {table("other", 1), table("parted_east", 2)}),
             {{"other", "other"}, {"parted_east", "parted_east"}}, "", SIGKILL, "", {east}},
            {"every table, with a source table whose name meets the partition's" + in_mode(mode),
             add, mode, 0,
             report(3, {table("other", 1), table("parted", 4), table("parted east", 1)}),
             {other_now, east_before, {"parted", "parted"},
              {"parted_east00000", "\"parted east\""}}},
            {"the partition alone again" + in_mode(mode), "", mode, 0,
             report(2, {table("other", 1), table("parted_east", 3)}),
             {other_now, {"parted_east", "parted_east"}, {"parted", "parted"},
              {"parted_east00000", "\"parted east\""}}, "", SIGKILL, "", {east}},
        };
    }));
}

TEST_F(kestrun_origins, a_partition_whose_name_another_table_holds_is_numbered_on_and_says_so)
{
    // Only the partition is listed, for the second and third steps.
    const std::string east = list("east.txt", {"parted_east"});
    // Here "parted east" exists from the first full run, so it takes the name parted_east before
    // the partition is ever listed alone.
    const std::string source = parted + ";CREATE TABLE \"parted east\" (id int, region varchar(10));"
                                        "INSERT INTO \"parted east\" VALUES (100, 'OTHER')";
    // This order matters: index 1 is parted, which a later line replaces.
    const std::vector<dest_table> first{
        {"other", "other"}, {"parted", "parted"}, {"parted_east", "\"parted east\""}};
    run_cases(in_modes("a partition whose name is held", source, [&](int mode) {
        std::vector<dest_table> after = first;
        // Once listed alone, the partition cannot take parted_east, which "parted east" holds, so
        // it gets the numbered table.
        after.push_back({"parted_east00000", "parted_east"});
        // the row added to the partition reaches only the partition's table
        std::vector<dest_table> later = after;
        // parted's table keeps the three rows of the first full run; row 5 is added only to the
        // partition's table in the third step.
        later[1] = {"parted", "parted", strings{"1\teast", "2\twest", "3\teast"}};
        // The second step exits 255 but still writes the partition's 2 rows and says where they
        // went. The third step exits 0 and reports 3 rows.
        return std::vector<rerun_step>{
            {"every table", "", 0, 0,
             report(3, {table("other", 1), table("parted", 3), table("parted east", 1)}), first},
            {"the partition alone" + in_mode(mode), "", mode, 255,
             report(1, {table("parted_east", 2), "Error:",
                        "parted_east: The Oracle table parted_east holds the rows of the source "
                        "table parted east, which keeps it: the rows of this table go to "
                        "parted_east00000"}),
             after, "", SIGKILL, "", {east}},
            // its table records it: found, not taken for another one's
            {"the partition alone again" + in_mode(mode), "INSERT INTO parted VALUES (5, 'east')",
             mode, 0, report(1, {table("parted_east", 3)}), later, "", SIGKILL, "", {east}},
        };
    }));
}

TEST_F(kestrun_origins, a_partition_converted_as_a_table_then_attached_merges_into_its_table)
{
    // The same list is used before and after p2024 becomes a partition.
    const std::string p2024 = list("p2024.txt", {"p2024"});
    // p2024 starts as a standalone table with 2 rows, and parted has only p2023.
    const std::string source
        = "CREATE TABLE parted (id int, m varchar(10), PRIMARY KEY (id, m)) PARTITION BY LIST (m);"
          "CREATE TABLE p2023 PARTITION OF parted FOR VALUES IN ('2023');"
          "INSERT INTO parted VALUES (1, '2023');"
          "CREATE TABLE p2024 (id int, m varchar(10), PRIMARY KEY (id, m));"
          "INSERT INTO p2024 VALUES (1, '2024'), (2, '2024')";
    run_cases(in_modes("the monthly routine", source, [&](int mode) {
        // After the attach and a row inserted through parted, listing p2024 again reports 3 rows
        // in the same p2024 table, not a numbered one.
        return std::vector<rerun_step>{
            {"the new month's table alone", "", 0, 0, report(1, {table("p2024", 2)}),
             {{"p2024", "p2024"}}, "", SIGKILL, "", {p2024}},
            {"attached, a row added, the same list" + in_mode(mode),
             "ALTER TABLE parted ATTACH PARTITION p2024 FOR VALUES IN ('2024');"
             "INSERT INTO parted VALUES (3, '2024')",
             mode, 0, report(1, {table("p2024", 3)}), {{"p2024", "p2024"}}, "", SIGKILL, "", {p2024}},
        };
    }));
}

TEST_F(kestrun_origins, an_inheritance_child_or_a_partition_of_a_partition_listed_alone_is_recorded)
{
    // An inheritance child, a partition that is itself partitioned, and a leaf partition of it.
    const std::string kids = list("kids.txt", {"child", "mid", "sub_a"});
    // sub_a holds ids 1 and 3 (b = 'x'), and mid holds all three rows of top. That gives the
    // counts 3 for mid and 2 for sub_a in the first step.
    const std::string source
        = "CREATE TABLE parent (id int PRIMARY KEY, v text);"
          "CREATE TABLE child (extra int, PRIMARY KEY (id)) INHERITS (parent);"
          "INSERT INTO parent VALUES (1, 'p'); INSERT INTO child VALUES (2, 'c', 20);"
          "CREATE TABLE top (id int, a varchar(5), b varchar(5), PRIMARY KEY (id, a, b)) "
          "PARTITION BY LIST (a);"
          "CREATE TABLE mid PARTITION OF top FOR VALUES IN ('a') PARTITION BY LIST (b);"
          "CREATE TABLE sub_a PARTITION OF mid FOR VALUES IN ('x');"
          "CREATE TABLE sub_b PARTITION OF mid FOR VALUES IN ('y');"
          "INSERT INTO top VALUES (1, 'a', 'x'), (2, 'a', 'y'), (3, 'a', 'x')";
    // "sub a" would take sub_a by the rules, had the partition listed alone not recorded it
    const std::string meet = "CREATE TABLE \"sub a\" (n int); INSERT INTO \"sub a\" VALUES (7);"
                             "INSERT INTO top VALUES (4, 'a', 'x'); INSERT INTO child VALUES "
                             "(3, 'c3', 30)";
    run_cases(in_modes("children listed alone", source, [&](int mode) {
        // a parent's rows are its own, not its child's
        const dest_table parent{"parent", "parent", strings{"1\tp"}};
        // The expected tables after the third step: the full run added parent, top and the
        // numbered sub_a00000.
        const std::vector<dest_table> again{{"child", "child"}, {"mid", "mid"},
                                            parent, {"sub_a", "sub_a"},
                                            {"sub_a00000", "\"sub a\""}, {"top", "top"}};
        // In the full run, mid and sub_a are not listed, so their tables keep the first step's
        // rows while top reports 4. The third step lists them again: mid reports 4 and sub_a 3.
        return std::vector<rerun_step>{
            {"the children alone", "", 0, 0,
             report(3, {table("child", 1), table("mid", 3), table("sub_a", 2)}),
             {{"child", "child"}, {"mid", "mid"}, {"sub_a", "sub_a"}}, "", SIGKILL, "", {kids}},
            {"a table whose name meets one of theirs, every table" + in_mode(mode), meet, mode,
             0,
             report(4, {table("child", 2), table("parent", 1), table("sub a", 1),
                        table("top", 4)}),
             {{"child", "child"},
              {"mid", "mid", strings{"1\ta\tx", "2\ta\ty", "3\ta\tx"}},
              parent,
              {"sub_a", "sub_a", strings{"1\ta\tx", "3\ta\tx"}},
              {"sub_a00000", "\"sub a\""},
              {"top", "top"}}},
            {"the children alone again" + in_mode(mode), "", mode, 0,
             report(3, {table("child", 2), table("mid", 4), table("sub_a", 3)}), again, "", SIGKILL,
             "", {kids}},
        };
    }));
}

// with the schema in the names, a list's line without one is the table of schema public: it
// is converted under that table's own name and record, once, and a name other schemas hold
// too is said to be unsure
TEST_F(kestrun_origins, a_bare_name_in_a_list_with_the_schema_is_the_table_of_schema_public)
{
    // The three lists name public's zz bare, with its schema, or both ways.
    const std::string bare = list("bare.txt", {"zz"});
    const std::string full = list("full.txt", {"public.zz"});
    const std::string both = list("both.txt", {"zz", "public.zz"});
    // Dropping s2 first lets the script run again. Each schema gets its own zz with a different
    // row.
    const std::string source
        = "DROP SCHEMA IF EXISTS s2 CASCADE; CREATE SCHEMA s2;"
          "CREATE TABLE zz (id int PRIMARY KEY, v text); INSERT INTO zz VALUES (1, 'public');"
          "CREATE TABLE s2.zz (id int PRIMARY KEY, v text); INSERT INTO s2.zz VALUES (9, 's2')";
    const std::string doubt = "public.zz: The name zz was taken as public.zz, the table of "
                              "schema public, though s2.zz has that name as well: name the "
                              "table with its schema";
    run_cases(in_modes("a bare name", source, [&](int mode) {
        // With the schema in the names, public.zz becomes public_zz, and the same table serves
        // every step.
        const std::vector<dest_table> dest{{"public_zz", "public.zz"}};
        // A bare name that both schemas hold still converts public's table, but the run exits 255
        // with the doubt.
        rerun_step first{"the bare name", "", 0, 255,
                         report(1, {table("public.zz", 1), "Error:", doubt}), dest, "", SIGKILL, "",
                         {bare}};
        // Every step of this test runs with the schema in the names, because it is about bare
        // names in that setting.
        first.no_schema = false;
        rerun_step named{"the name with its schema" + in_mode(mode),
                         "INSERT INTO zz VALUES (2, 'two')", mode, 0,
                         report(1, {table("public.zz", 2)}), dest, "", SIGKILL, "", {full}};
        named.no_schema = false;
        // Both lines name one table: it appears once in the report with 3 rows, and the doubt from
        // the bare line makes the run exit 255.
        rerun_step twice{"both names" + in_mode(mode), "INSERT INTO zz VALUES (3, 'three')", mode,
                         255, report(1, {table("public.zz", 3), "Error:", doubt}), dest, "", SIGKILL,
                         "", {both}};
        twice.no_schema = false;
        // Once s2.zz is dropped, the bare name is no longer in doubt, and the run exits 0.
        rerun_step alone{"the bare name, s2.zz dropped" + in_mode(mode),
                         "DROP TABLE s2.zz; INSERT INTO zz VALUES (4, 'four')", mode, 0,
                         report(1, {table("public.zz", 4)}), dest, "", SIGKILL, "", {bare}};
        alone.no_schema = false;
        // What public_zz holds after the fourth step, with its key. The fifth step must leave all
        // of it as it is.
        const dest_table kept{"public_zz", "",
                              strings{"1\tpublic", "2\ttwo", "3\tthree", "4\tfour"},
                              keys("zz_pkey")};
        // With zz moved to s2, public has no such table: the run exits 255, the report lists no
        // table, and the destination keeps only public_zz.
        rerun_step missing{"a bare name no public table has" + in_mode(mode),
                           "ALTER TABLE zz SET SCHEMA s2", mode, 255, report(1, {}), {kept}, "",
                           SIGKILL, "", {bare}};
        missing.no_schema = false;
        return std::vector<rerun_step>{first, named, twice, alone, missing};
    }));
}

// pk of schema public is public.pk with the schema; a table whose own name is "public.pk" is
// public.pk without it: neither takes the other's table, switching --no_schema either way.
// The tables of one form hold their key names: the other form's keys are numbered apart
TEST_F(kestrun_origins, a_table_whose_own_name_holds_a_point_never_takes_a_qualified_names_table)
{
    const std::string source = "CREATE TABLE pk (id int PRIMARY KEY, v text);"
                               "INSERT INTO pk VALUES (1, 'pk one');"
                               "CREATE TABLE other (id int PRIMARY KEY, v text);"
                               "INSERT INTO other VALUES (1, 'other one')";
    const std::string dotted = "CREATE TABLE \"public.pk\" (id int PRIMARY KEY, v text);"
                               "INSERT INTO \"public.pk\" VALUES (2, 'dotted two');"
                               "INSERT INTO pk VALUES (3, 'pk three')";
    run_cases(in_modes("a point in a name", source, [&](int mode) {
        // other under --no_schema gets key other_pkey00000, because the schema-qualified table's
        // key already holds other_pkey. pk and the dotted table are numbered in the same way.
        const dest_table other_with{"public_other", "other"};
        const dest_table other_without{"other", "other", std::nullopt, keys("other_pkey00000")};
        const dest_table pk_without{"pk", "pk", std::nullopt, keys("pk_pkey00000")};
        const dest_table dotted_without{"public_pk00000", "\"public.pk\"", std::nullopt,
                                        keys("public_pk_pkey")};
        // With the schema, pk and other become public_pk and public_other.
        rerun_step with_schema{"with the schema", "", 0, 0,
                               report(2, {table("public.other", 1), table("public.pk", 1)}),
                               {other_with, {"public_pk", "pk"}}};
        with_schema.no_schema = false;
        // Without the schema, pk is "pk" and the dotted table cannot take public_pk, so it gets
        // public_pk00000. public_pk keeps the 1 row of the first step.
        const rerun_step without_schema{
            "a table named public.pk, without the schema" + in_mode(mode), dotted, mode, 0,
            report(3, {table("other", 1), table("pk", 2), table("public.pk", 1)}),
            {other_with, {"public_pk", "", strings{"1\tpk one"}, keys("pk_pkey")},
             other_without, pk_without, dotted_without}};
        // With the schema, the dotted table is public.public.pk, giving public_public_pk.
        // public_pk_pkey is already held, so its key is numbered. pk returns to public_pk with 3
        // rows.
        rerun_step schema_again{
            "with the schema again" + in_mode(mode), "INSERT INTO pk VALUES (4, 'pk four')",
            mode, 0,
            report(3, {table("public.other", 1), table("public.pk", 3),
                       table("public.public.pk", 1)}),
            {other_with, {"public_pk", "pk"},
             {"other", "other", std::nullopt, keys("other_pkey00000")},
             {"pk", "", strings{"1\tpk one", "3\tpk three"}, keys("pk_pkey00000")},
             dotted_without,
             {"public_public_pk", "\"public.pk\"", std::nullopt, keys("public_pk_pkey00000")}}};
        schema_again.no_schema = false;
        // Each form finds its own tables again. pk reports 4 rows in "pk", and the dotted table
        // reports 2 in public_pk00000.
        const rerun_step without_again{
            "without the schema again" + in_mode(mode),
            "INSERT INTO pk VALUES (5, 'pk five'); INSERT INTO \"public.pk\" VALUES (6, 'six')",
            mode, 0, report(3, {table("other", 1), table("pk", 4), table("public.pk", 2)}),
            {other_with,
             {"public_pk", "", strings{"1\tpk one", "3\tpk three", "4\tpk four"},
              keys("pk_pkey")},
             other_without, pk_without, dotted_without,
             {"public_public_pk", "", strings{"2\tdotted two"}, keys("public_pk_pkey00000")}}};
        return std::vector<rerun_step>{with_schema, without_schema, schema_again, without_again};
    }));
}

// the same under --uppercase: both forms would be PUBLIC_PK
TEST_F(kestrun_origins, a_point_in_a_name_under_uppercase_keeps_the_forms_apart)
{
    const std::string source = "CREATE TABLE pk (id int PRIMARY KEY, v text);"
                               "INSERT INTO pk VALUES (1, 'pk one')";
    const std::string dotted = "CREATE TABLE \"public.pk\" (id int PRIMARY KEY, v text);"
                               "INSERT INTO \"public.pk\" VALUES (2, 'dotted two')";
    run_cases(in_modes("a point in a name, upper case", source, [&](int mode) {
        // Under --uppercase pk with its schema becomes PUBLIC_PK, but its key keeps the lower-case
        // pk_pkey.
        rerun_step with_schema{"with the schema", "", 0, 0, report(1, {table("public.pk", 1)}),
                               {{"PUBLIC_PK", "pk", std::nullopt, keys("pk_pkey")}}, "", SIGKILL, "",
                               {"--uppercase"}};
        with_schema.no_schema = false;
        // The dotted table would also become PUBLIC_PK, so it is numbered to PUBLIC_PK00000, while
        // pk without the schema is PK.
        const rerun_step without{
            "a table named public.pk, without the schema" + in_mode(mode), dotted, mode, 0,
            report(2, {table("pk", 1), table("public.pk", 1)}),
            {{"PUBLIC_PK", "pk", std::nullopt, keys("pk_pkey")},
             {"PK", "pk", std::nullopt, keys("pk_pkey00000")},
             {"PUBLIC_PK00000", "\"public.pk\"", std::nullopt, keys("public_pk_pkey")}},
            "", SIGKILL, "", {"--uppercase"}};
        // The same step with no source change, to check that each form finds the table it made.
        rerun_step again = without;
        again.what = "the same again" + in_mode(mode);
        again.change = "";
        return std::vector<rerun_step>{with_schema, without, again};
    }));
}

// a converted table the user keeps by renaming it, with a row of its own
TEST_F(kestrun_origins, a_table_the_user_renamed_is_left_alone_and_the_run_makes_its_own)
{
    const std::string source = "CREATE TABLE t (id int PRIMARY KEY, v varchar(20));"
                               "INSERT INTO t VALUES (1, 'one'), (2, 'two');"
                               "CREATE TABLE u (id int PRIMARY KEY, v varchar(20));"
                               "INSERT INTO u VALUES (1, 'u one')";
    // After the rename, t_bak holds the first run's 2 rows plus the user's row 99, and it keeps
    // the key name t_pkey.
    const dest_table backup{"t_bak", "", strings{"1\tone", "2\ttwo", "99\tbackup"},
                            keys("t_pkey")};
    run_cases(in_modes("a renamed table", source, [&](int mode) {
        rerun_step renamed{"renamed, a row added, run" + in_mode(mode),
                           "UPDATE t SET v = 'ONE' WHERE id = 1", mode, 0,
                           report(2, {table("t", 2), table("u", 1)}),
                           {backup, {"t", "t", std::nullopt, keys("t_pkey00000")}, {"u", "u"}}};
        // The rename and the extra row happen on the destination side. The run then makes a new t,
        // and its key must be numbered t_pkey00000.
        renamed.oracle_change = "ALTER TABLE \"t\" RENAME TO \"t_bak\";\n"
                                "INSERT INTO \"t_bak\" VALUES (99, 'backup');\n";
        // The fourth step adds a source table named t_bak. It cannot take the renamed table, so it
        // gets t_bak00000, and the run exits 255 with the error between the report lines.
        return std::vector<rerun_step>{
            {"the first run", "", 0, 0, report(2, {table("t", 2), table("u", 1)}),
             {{"t", "t"}, {"u", "u"}}},
            renamed,
            {"run again" + in_mode(mode), "INSERT INTO t VALUES (3, 'three')", mode, 0,
             report(2, {table("t", 3), table("u", 1)}),
             {backup, {"t", "t", std::nullopt, keys("t_pkey00000")}, {"u", "u"}}},
            // nor does a source table of the backup's name take it
            {"a source table named like the backup" + in_mode(mode),
             "CREATE TABLE t_bak (n int); INSERT INTO t_bak VALUES (5)", mode, 255,
             report(3, {table("t", 3), table("t_bak", 1), "Error:",
                        "t_bak: The Oracle table t_bak was made as t for the source table t and "
                        "renamed since, which leaves it to its user: the rows of this table go "
                        "to t_bak00000",
                        table("u", 1)}),
             {backup, {"t", "t", std::nullopt, keys("t_pkey00000")}, {"t_bak00000", "t_bak"},
              {"u", "u"}}},
        };
    }));
}

// a copy the user made of a converted table, its comment with it: the copy sorts first, but
// the run writes into the table of its own name. So does it with the records of earlier
// versions, which do not name the table they were made as
TEST_F(kestrun_origins, a_copy_that_records_the_same_source_table_is_never_written)
{
    const std::string source = "CREATE TABLE t (id int PRIMARY KEY, v varchar(20));"
                               "INSERT INTO t VALUES (1, 'one'), (2, 'two')";
    // The copy has no primary key, which is why backup's expected keys are empty.
    const std::string copy = "CREATE TABLE \"backup_t\" (\"id\" NUMBER, \"v\" VARCHAR2(20));\n"
                             "INSERT INTO \"backup_t\" VALUES (1, 'one');\n"
                             "INSERT INTO \"backup_t\" VALUES (2, 'two');\n"
                             "INSERT INTO \"backup_t\" VALUES (99, 'backup');\n";
    const dest_table backup{"backup_t", "", strings{"1\tone", "2\ttwo", "99\tbackup"}, strings{}};
    // Two comment forms recording t. The second, shorter form is also put on t itself, so both
    // tables record the same source table.
    const std::vector<std::pair<std::string, std::string>> records{
        {"this version's record", "COMMENT ON TABLE \"backup_t\" IS 'Quilmot source table (no "
                                  "schema, Oracle name t): t';\n"},
        {"an earlier version's record",
         "COMMENT ON TABLE \"backup_t\" IS 'Quilmot source table: t';\n"
         "COMMENT ON TABLE \"t\" IS 'Quilmot source table: t';\n"}};
    std::vector<rerun_case> cases;
    // Two comment forms in three modes give six cases, gathered and run as one batch.
    for (const auto& [what, comments] : records)
        for (rerun_case c : in_modes("a copy with " + what, source, [&](int mode) {
                 rerun_step copied{"copied, run" + in_mode(mode),
                                   "UPDATE t SET v = v || '+'; INSERT INTO t VALUES (3, 'three')",
                                   mode, 0, report(1, {table("t", 3)}), {backup, {"t", "t"}}};
                 copied.oracle_change = copy + comments;
                 // a merge keeps the old values
                 if (mode == 1)
                     copied.destination[1].rows = strings{"1\tone", "2\ttwo", "3\tthree"};
                 return std::vector<rerun_step>{
                     {"the first run", "", 0, 0, report(1, {table("t", 2)}), {{"t", "t"}}},
                     copied};
             }))
            cases.push_back(c);
    run_cases(cases);
}

TEST_F(kestrun_origins, without_the_schema_a_listed_name_is_never_a_table_whose_name_holds_a_point)
{
    pg.exec("CREATE TABLE \"public.pk\" (id int); INSERT INTO \"public.pk\" VALUES (1)");
    // Without the schema, the listed pk is not matched against the source table named "public.pk".
    // The run fails on standard error, and no destination table is made.
    const kestrun_result r = run({list("pk.txt", {"pk"})});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_EQ(r.err, "Table pk not exists\n");
    EXPECT_EQ(oracle_tables(), strings{});
}

// a profile query named like a source table is written under that table's name: when another
// source table's table holds that name, the report calls it the query it is
TEST_F(kestrun_origins, a_query_named_like_a_table_whose_name_another_holds_is_called_a_query)
{
    pg.exec("CREATE TABLE \"T\" (id int PRIMARY KEY, v text); INSERT INTO \"T\" VALUES (1, 'T');"
            "CREATE TABLE t (id int PRIMARY KEY, v text); INSERT INTO t VALUES (2, 't');"
            "CREATE TABLE other (id int PRIMARY KEY, v text); INSERT INTO other VALUES (3, 'o')");
    // The first run makes the tables for T, t and other, which the profile run then meets.
    kestrun_result r = run({});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // Joined with "\r\n", the profile adds no schema=1 to the generic settings and defines a query
    // named t that reads other.
    const std::string p = profile("q.qlx", generic() + "\r\nno schema=1",
                                  "t=SELECT * FROM other");
    r = run_kestrun({"--profile=" + p, "--uppercase"}, profile_environment());
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // Under --uppercase the query's name is T, which the source table T's table holds, so its 1
    // row goes to T00000 and the run exits 255.
    EXPECT_EQ(r.out, database_line(0) + "Converting table t(1 records)\nError:\nt: The Oracle "
                                        "table T holds the rows of the source table T, which "
                                        "keeps it: the rows of this query go to T00000\n");
    EXPECT_EQ(oracle_tables(), (strings{"T", "T00000", "other", "t00000"}));
    EXPECT_EQ(oracle("SELECT * FROM \"T00000\";"), strings{"3\to"});
}

// the records of an earlier version do not name the table they were made as: a table whose
// name no run would have given its source table was renamed by the user, and is left alone;
// a numbered name the run gave still leads to its own table
TEST_F(kestrun_origins, a_renamed_table_with_an_earlier_versions_record_is_left_alone)
{
    const std::string source = "CREATE TABLE t (id int PRIMARY KEY, v varchar(20));"
                               "INSERT INTO t VALUES (1, 'one'), (2, 'two');"
                               "CREATE TABLE \"x y\" (id int PRIMARY KEY, v text);"
                               "INSERT INTO \"x y\" VALUES (1, 'a');"
                               "CREATE TABLE x_y (id int PRIMARY KEY, v text);"
                               "INSERT INTO x_y VALUES (2, 'b')";
    // These are comments in the earlier form, which name only the source table: t, x_y, and "x y"
    // on the numbered x_y00000. Then t is renamed to t_bak with a user row.
    const std::string earlier
        = "COMMENT ON TABLE \"t\" IS 'Quilmot source table: t';\n"
          "COMMENT ON TABLE \"x_y\" IS 'Quilmot source table: x_y';\n"
          "COMMENT ON TABLE \"x_y00000\" IS 'Quilmot source table: x y';\n"
          "ALTER TABLE \"t\" RENAME TO \"t_bak\";\n"
          "INSERT INTO \"t_bak\" VALUES (99, 'backup');\n";
    const dest_table backup{"t_bak", "", strings{"1\tone", "2\ttwo", "99\tbackup"},
                            keys("t_pkey")};
    const dest_table new_t{"t", "t", std::nullopt, keys("t_pkey00000")};
    // "x y" was named first: its key took the name
    const dest_table x_y{"x_y", "x_y", std::nullopt, keys("x_y_pkey00000")};
    // "x y" holds the numbered name that a run gives it, so its record still leads the run back to
    // this table.
    const dest_table x_y_numbered{"x_y00000", "\"x y\"", std::nullopt, keys("x_y_pkey")};
    run_cases(in_modes("an earlier version's records", source, [&](int mode) {
        // t_bak is not a name any run gives t, so a new t is made with a numbered key. Both x
        // tables are found as before.
        rerun_step renamed{"renamed, a row added, run" + in_mode(mode),
                           "UPDATE t SET v = 'ONE' WHERE id = 1", mode, 0,
                           report(3, {table("t", 2), table("x y", 1), table("x_y", 1)}),
                           {backup, new_t, x_y, x_y_numbered}};
        renamed.oracle_change = earlier;
        return std::vector<rerun_step>{
            {"the first run", "", 0, 0,
             report(3, {table("t", 2), table("x y", 1), table("x_y", 1)}),
             {{"t", "t"}, x_y, x_y_numbered}},
            renamed,
            {"a source table named like the backup" + in_mode(mode),
             "CREATE TABLE t_bak (n int); INSERT INTO t_bak VALUES (5)", mode, 255,
             report(4, {table("t", 2), table("t_bak", 1), "Error:",
                        "t_bak: The Oracle table t_bak was made for the source table t and "
                        "renamed since, which leaves it to its user: the rows of this table go "
                        "to t_bak00000",
                        table("x y", 1), table("x_y", 1)}),
             {backup, new_t, {"t_bak00000", "t_bak"}, x_y, x_y_numbered}},
        };
    }));
}

// without the schema a listed partition's name may be a partition of another schema as well:
// only one is read, and the other is said to be left out, as a table sharing a name is
TEST_F(kestrun_origins, a_listed_partition_whose_name_another_schema_has_says_the_other_is_left_out)
{
    // Each schema has a partition named p_east: public's holds row 1, and s2's holds rows 2 and 3.
    pg.exec("CREATE SCHEMA s2;"
            "CREATE TABLE pa (id int, r text) PARTITION BY LIST (r);"
            "CREATE TABLE p_east PARTITION OF pa FOR VALUES IN ('e');"
            "INSERT INTO pa VALUES (1, 'e');"
            "CREATE TABLE s2.pa (id int, r text) PARTITION BY LIST (r);"
            "CREATE TABLE s2.p_east PARTITION OF s2.pa FOR VALUES IN ('e');"
            "INSERT INTO s2.pa VALUES (2, 'e'), (3, 'e')");
    // Only p_east is listed, and without the schema.
    const kestrun_result r = run({list("east.txt", {"p_east"})});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // public's partition is converted. The run warns that another schema holds the name, and
    // reports s2's 2 records as not written.
    EXPECT_EQ(r.out, database_line(1) + "Converting table p_east(1 records)\nError:\np_east: More "
                                        "than one schema holds a table of this name: only one of "
                                        "them is converted (leave out --no_schema to convert "
                                        "each)\nError:\ns2.p_east: 2 of 2 records were not "
                                        "written\n");
    // Only one destination table is made, and it holds public's row alone.
    EXPECT_EQ(oracle_tables(), strings{"p_east"});
    EXPECT_EQ(oracle("SELECT * FROM \"p_east\";"), strings{"1\te"});
}
