#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "query/charset_converter.h"

// Every label of the Encoding Standard's legacy encodings, and the GB family, with the ICU
// converter each opens: the same on Linux and under Wine, where the program carries ICU's
// converter data alone. Labels ICU does not know stay unknown on both.
namespace hazeboard {
namespace {

struct LabelsOf {
  const char* converter;  // nullptr: not a charset ICU knows
  std::vector<const char*> labels;
};

const LabelsOf kLegacyLabels[] = {
    {nullptr,
     {"csiso88596e", "csiso88596i", "csiso88598e", "visual", "csiso88598i", "logical",
      "iso-8859-16", "koi", "koi8-ru", "dos-874", "x-mac-ukrainian", "cn-big5", "replacement",
      "unicodefffe", "unicodefeff", "x-user-defined"}},
    {"HZ", {"hz-gb-2312"}},
    {"ISO-8859-1",
     {"cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591",
      "iso_8859-1", "iso_8859-1:1987", "l1", "latin1"}},
    {"ISO_2022,locale=ja,version=0", {"csiso2022jp", "iso-2022-jp"}},
    {"ISO_2022,locale=ko,version=0", {"csiso2022kr", "iso-2022-kr"}},
    {"ISO_2022,locale=zh,version=0", {"iso-2022-cn"}},
    {"ISO_2022,locale=zh,version=1", {"iso-2022-cn-ext"}},
    {"US-ASCII", {"ansi_x3.4-1968", "ascii", "us-ascii"}},
    {"UTF-16", {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "utf-16"}},
    {"UTF-16BE", {"utf-16be"}},
    {"UTF-16LE", {"utf-16le"}},
    {"euc-jp-2007", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"gb18030",
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
      "iso-ir-58", "x-gbk", "gb18030"}},
    {"ibm-1089_P100-1995",
     {"arabic", "asmo-708", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e",
      "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {"ibm-1168_P100-2002", {"koi8-u"}},
    {"ibm-1375_P100-2008", {"big5-hkscs"}},
    {"ibm-5012_P100-1999",
     {"csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
      "iso88598", "iso_8859-8", "iso_8859-8:1988", "iso-8859-8-i"}},
    {"ibm-5346_P100-1998", {"cp1250", "windows-1250", "x-cp1250"}},
    {"ibm-5347_P100-1998", {"cp1251", "windows-1251", "x-cp1251"}},
    {"ibm-5348_P100-1997", {"cp1252", "windows-1252", "x-cp1252"}},
    {"ibm-5349_P100-1998", {"cp1253", "windows-1253", "x-cp1253"}},
    {"ibm-5350_P100-1998", {"cp1254", "windows-1254", "x-cp1254"}},
    {"ibm-5354_P100-1998", {"cp1258", "windows-1258", "x-cp1258"}},
    {"ibm-866_P100-1995", {"866", "cp866", "csibm866", "ibm866"}},
    {"ibm-878_P100-1996", {"cskoi8r", "koi8", "koi8-r", "koi8_r"}},
    {"ibm-9005_X110-2007",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
      "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ibm-912_P100-1995",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
      "iso_8859-2:1987", "l2", "latin2"}},
    {"ibm-913_P100-2000",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
      "iso_8859-3:1988", "l3", "latin3"}},
    {"ibm-914_P100-1995",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
      "iso_8859-4:1988", "l4", "latin4"}},
    {"ibm-915_P100-1995",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
      "iso_8859-5", "iso_8859-5:1988"}},
    {"ibm-920_P100-1995",
     {"csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5"}},
    {"ibm-921_P100-1995", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ibm-923_P100-1998",
     {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ibm-943_P15A-2003",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
      "x-sjis"}},
    {"ibm-9447_P100-2002", {"cp1255", "windows-1255", "x-cp1255"}},
    {"ibm-9448_X100-2005", {"cp1256", "windows-1256", "x-cp1256"}},
    {"ibm-9449_P100-2002", {"cp1257", "windows-1257", "x-cp1257"}},
    {"ibm-970_P110_P110-2006_U2", {"cseuckr", "euc-kr"}},
    {"iso-8859_10-1998",
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"iso-8859_11-2001", {"iso-8859-11", "iso8859-11", "iso885911"}},
    {"iso-8859_14-1998", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"macos-0_2-10.2", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"macos-7_3-10.2", {"x-mac-cyrillic"}},
    {"windows-874-2000", {"tis-620", "windows-874"}},
    {"windows-949-2000",
     {"csksc56011987", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
      "ksc_5601", "windows-949"}},
    {"windows-950-2000", {"big5", "csbig5", "x-x-big5"}},
};

TEST(CharsetLabels, EachLegacyLabelOpensItsConverter) {
  for (const auto& [converter, labels] : kLegacyLabels) {
    for (const char* label : labels) {
      SCOPED_TRACE(label);
      if (converter == nullptr) {
        EXPECT_EQ(CanonicalCharsetName(label), std::nullopt);
        EXPECT_EQ(OpenDecoder(label), nullptr);
      } else {
        EXPECT_EQ(CanonicalCharsetName(label), std::optional<std::string>(converter));
        EXPECT_NE(OpenDecoder(label), nullptr);
      }
    }
  }
}

// The common spellings are known without ICU; every answer must be the one ICU gives.
TEST(CharsetLabels, Utf8IsKnownByEveryAlias) {
  for (const char* label :
       {"utf-8", "UTF-8", "Utf-8", " utf-8", "utf-8 ", "\"utf-8\"", "utf8", "unicode-1-1-utf-8",
        "utf-16", "utf-8\"", "utf-8;", "latin1", "", "utf-88", "utf"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(IsUtf8Label(label),
              CanonicalCharsetName(label) == std::optional<std::string>("UTF-8"));
  }
}

}  // namespace
}  // namespace hazeboard
