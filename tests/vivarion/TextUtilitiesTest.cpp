// The world runner's text helpers.

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "CWorld.h"
#include "VivarionTestSupport.h"

// Checks number formatting, widening of byte strings and line output, each through CWorld's static
// helpers. Widening depends on the process-wide LC_CTYPE locale, so its test sets the locale
// before each group of rows and puts "C" back at the end.
TEST(TextUtilities, Double2StringFormatsFourDecimals) {
  struct Row {
    double d_value;
    const char* text;
  };
  const Row rows[] = {{1.0, "1.0000"},        {0.0, "0.0000"},       {-0.5, "-0.5000"},
                      {3.14159265, "3.1416"}, {2.00006, "2.0001"},   {1e-9, "0.0000"},
                      {1e20, "100000000000000000000.0000"}};
  for (const Row& row : rows) EXPECT_EQ(CWorld::Double2String(row.d_value), row.text);
  // 1e300 has 301 digits before the point; with the point and four decimals that makes 306.
  EXPECT_EQ(CWorld::Double2String(1e300).size(), 306u);  // no exponent, however long
}

namespace {

std::wstring Widen(const std::string& str_text) {
  // The caller owns the array and frees it with delete[]; the wstring copies it first and relies
  // on the terminator to find its end.
  wchar_t* p_wide = CWorld::String2wchar(str_text);
  std::wstring str_wide(p_wide);
  delete[] p_wide;
  return str_wide;
}

}  // namespace

// Always terminated, never longer than the input; a byte the locale cannot
// decode stands for itself.
TEST(TextUtilities, String2wcharConvertsAndAlwaysTerminates) {
  std::setlocale(LC_CTYPE, "C");
  struct Row {
    std::string input;
    std::wstring expected;
  };
  const Row ascii_rows[] = {{"", L""},
                            {"energy: 3.00", L"energy: 3.00"},
                            {"\xc3\xa9t\xc3\xa9", L"\u00c3\u00a9t\u00c3\u00a9"},
                            {"\xff", L"\u00ff"}};
  for (const Row& row : ascii_rows) EXPECT_EQ(Widen(row.input), row.expected);

  // A failed setlocale changes nothing, so "C" is still in force when the test skips here.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
  // Three bytes become the single U+20AC, while a lone \xc3 comes through as U+00C3. The last row
  // needs a wchar_t wider than 16 bits.
  const Row utf8_rows[] = {{"\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9"},
                           {"\xe2\x82\xac 5", L"\u20ac 5"},
                           {"bad \xc3", L"bad \u00c3"},       // cut short
                           {"\x80x", L"\u0080x"},             // stray continuation
                           {"a\xf0\x9f\x98\x80", L"a\U0001F600"}};
  for (const Row& row : utf8_rows) EXPECT_EQ(Widen(row.input), row.expected);
  std::setlocale(LC_CTYPE, "C");
}

TEST(TextUtilities, PrintMessageWritesALineAndFlushes) {
  vivtest::OutputCapture capture;
  CWorld::PrintMessage("hello world");
  CWorld::PrintMessage("");
  EXPECT_EQ(capture.Text(), "hello world\n\n");
  // At least one flush per message; more are allowed.
  EXPECT_GE(capture.Flushes(), 2);
}
