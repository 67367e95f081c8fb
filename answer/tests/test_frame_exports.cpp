/*
 * Checks the plain C exports of the library. add must write a fixed run of digits into a caller's
 * buffer, and Init and Shutdown must return 1 in any order. Bubblis must return 1 for any path,
 * including null. The last test loads the library by path, resolves the designed names through the
 * handle, checks that an internal C++ symbol stays unexported, and round-trips a small JSON text
 * through the cJSON functions the library exports.
 */
#include "bubblis.h"

#include "shared_library.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Add, FillsExactlyFiveHundredDigits) {
    // Ten spare bytes of 'x' after the 500 digits show that add writes nothing further, not even a
    // terminating zero.
    std::string buffer(510, 'x');
    EXPECT_EQ(add(7, -3, buffer.data()), 1);
    for (int i = 0; i < 500; ++i) {
        // Digit i is '0' + i % 10, so the run is 0123456789 repeated fifty times.
        ASSERT_EQ(buffer[i], '0' + i % 10) << i;
    }
    EXPECT_EQ(buffer.substr(500), std::string(10, 'x'));
}

TEST(InitAndShutdown, AlwaysSucceedInAnyOrder) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Shutdown(), 1);
        EXPECT_EQ(Init(), 1);
        EXPECT_EQ(Init(), 1);
    }
}

TEST(BubblisTestEntry, ReturnsOneWhateverThePath) {
    for (const char* path : std::initializer_list<const char*>{"/nonexistent/page.jpg",
                                                               "/etc/hostname", "", nullptr}) {
        EXPECT_EQ(Bubblis(path), 1) << (path ? path : "null");
    }
}

// The designed exports, and the JSON interface through the library's handle.
TEST(ExportTable, NamesAreReachableThroughTheHandle) {
    const test_support::SharedLibrary library(BUBBLIS_LIBRARY_PATH);
    ASSERT_TRUE(library.isOpen()) << library.error();
    for (const char* name :
         {"BubblisDoubleJson", "FitTemp", "MaskPoisition", "Bubblis", "Init", "Shutdown", "add",
          "cJSON_Parse", "cJSON_Print", "cJSON_Delete", "cJSON_free", "cJSON_malloc"}) {
        EXPECT_NE(library.symbol(name), nullptr) << name;
    }
    // Internals stay hidden.
    EXPECT_EQ(library.symbol("_ZN7bubblis12readTemplateEPKcRNS_10WorkRecordE"), nullptr);

    using Parse = cJSON* (*)(const char*);
    using Print = char* (*)(const cJSON*);
    using Free = void (*)(void*);
    using Delete = void (*)(cJSON*);
    auto parse = library.entry<Parse>("cJSON_Parse");
    // cJSON_PrintUnformatted is resolved here although it is not in the list above; its output has
    // no spaces, which the expected text relies on.
    auto print = library.entry<Print>("cJSON_PrintUnformatted");
    auto release = library.entry<Free>("cJSON_free");
    auto remove = library.entry<Delete>("cJSON_Delete");
    ASSERT_TRUE(parse && print && release && remove);
    cJSON* tree = parse(R"({ "a" : [1, 2] })");
    char* text = print(tree);
    EXPECT_STREQ(text, R"({"a":[1,2]})");
    release(text);
    remove(tree);
}

}  // namespace
