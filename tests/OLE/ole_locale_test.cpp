/*
 * Checks that the variant and date conversions of ole_var and ole_date, and the trace lines the
 * variant writes, keep '.' as the decimal point while each locale of test_comma_locales is set for
 * the process. Each locale is set by a scoped test_process_locale, so it holds for one loop pass
 * only.
 */
#include "ole_date.hpp"
#include "ole_var.hpp"
#include "test_files.hpp"
#include "test_locale.hpp"
#include "tk_log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// a program may set a locale whose decimal point is ',' (the gui toolkit sets
// the user's one); the value texts must not follow it
TEST(ole_locale, numbers_keep_the_point_under_a_comma_locale)
{
    for (const std::string& name : test_comma_locales) {
        SCOPED_TRACE(name);
        const test_process_locale comma(name);
        // A double prints with fifteen fractional digits and a three-digit exponent; a float, on
        // the next line, prints with six.
        EXPECT_EQ(ole_variant(1.5).to_string(), "1.500000000000000e+000");
        EXPECT_EQ(ole_variant(1.5f).to_string(), "1.500000e+000");
        EXPECT_EQ(ole_variant(-2.5e-05).to_string(), "-2.500000000000000e-005");
        EXPECT_EQ(ole_variant::from_string("3.25", VT_R8).get_variant().dblVal, 3.25);
        // Under the comma locale, text written with a comma also reads as 3.25.
        EXPECT_EQ(ole_variant::from_string("3,25", VT_R4).get_variant().fltVal, 3.25f);
        EXPECT_EQ(ole_variant::from_string("12.5", VT_CY).to_double(), 12.5);
        EXPECT_EQ(ole_variant::from_string("-0.07", VT_DECIMAL).to_double(), -0.07);
        // The .5 of a second gives 500 milliseconds.
        EXPECT_EQ(ole_date(std::string("10:20:30.5")).get_time().wMilliseconds, 500);
        // The text 2.5 read as VT_INT gives 2.
        ole_variant v = ole_variant::from_string("2.5", VT_INT);
        EXPECT_EQ(v.get_variant().intVal, 2);
    }
}

// the trace shows a value's number as the value reads
TEST(ole_locale, trace_lines_keep_the_point_under_a_comma_locale)
{
    for (const std::string& name : test_comma_locales) {
        SCOPED_TRACE(name);
        const test_temp_dir dir{"ole_locale"};
        const std::string path = dir.file("trace.log");
        {
            // The locale and the log live only in this block, so the file is read after both are
            // gone.
            const test_process_locale comma(name);
            tk_log log(path.c_str(), true, 1, false);
            ole_variant(1.5);
            ole_variant(2.25f);
            ole_variant::from_string("12.5", VT_CY).to_double();
        }
        const std::string text = test_read_file(path);
        // The double and the float trace in different formats, 1.500000e+00 and 2.250000, and each
        // expected line ends in CR LF.
        for (const char* line : {"ole_variant::ctor from double(1.500000e+00)\r\n",
                                 "ole_variant::ctor from float(2.250000)\r\n",
                                 "from CURRECY: res=12.5, hr=00000000\r\n"})
            EXPECT_NE(text.find(line), std::string::npos) << "no line " << line << "in\n" << text;
    }
}

} // namespace
