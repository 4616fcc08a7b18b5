#include "util/shortened_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pelorin {
namespace {

struct ShorteningCase {
    std::string name;
    std::size_t columns;
    std::string shown;
};

std::ostream& operator<<(std::ostream& stream, const ShorteningCase& shortening) {
    return stream << shortening.name << " in " << shortening.columns;
}

class ShortenedName : public ::testing::TestWithParam<ShorteningCase> {};

TEST_P(ShortenedName, KeepsWithinTheColumnsAndKeepsTheFileNameWhereItFits) {
    const std::string shown = shortenedName(GetParam().name, GetParam().columns);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_LE(shown.size(), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShortenedName,
    ::testing::Values(ShorteningCase{"BLINKER.HEX", 20, "BLINKER.HEX"},
                      ShorteningCase{"C:\\WORK\\PROJ\\PROG.HEX", 21, "C:\\WORK\\PROJ\\PROG.HEX"},
                      ShorteningCase{"C:\\WORK\\PROJECTS\\BOARD\\PROG.HEX", 24,
                                     "C:\\WORK\\PROJ...\\PROG.HEX"},
                      ShorteningCase{"/home/me/firmware/build/app.ihx", 20, "/home/me/.../app.ihx"},
                      // Just room for the file name and the dots: nothing of the beginning.
                      ShorteningCase{"/a/b/c/app.ihx", 11, ".../app.ihx"},
                      // A file name too long to keep whole keeps its beginning and its end.
                      ShorteningCase{"/tmp/averyveryverylongname.hex", 15, "/tmp/a...me.hex"},
                      ShorteningCase{"averyveryverylongname.hex", 10, "aver...hex"}));

}  // namespace
}  // namespace pelorin
