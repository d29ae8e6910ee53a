// A volume listed and read from several threads at once (the DOS layer's read-ahead workers
// list folders beside the walk) answers as it does from one.
#include <gtest/gtest.h>

#include <thread>

#include "tests/images/image_kit.h"

namespace imgtest {
namespace {

// Flattens a listing to one string per path, in listing order, so comparing two vectors checks
// order, long name, recorded size and number of bytes read together.
std::vector<std::string> Lines(const Tree& t) {
    std::vector<std::string> out;
    for (const std::string& p : t.order) {
        const Listed& l = t.entries.at(p);
        out.push_back(p + " [" + l.entry.longName + "] " + std::to_string(l.entry.size) + " " +
                      std::to_string(l.data.size()));
    }
    return out;
}

TEST(VolumeThreads, ListingsSideBySideAnswerAsOne) {
    Scratch s;
    s.Folder("src");
    for (int d = 0; d < 6; ++d) {
        const std::string dir = "src/Folder " + std::to_string(d);
        s.Folder(dir);
        for (int f = 0; f < 20; ++f) {
            // Sizes run from 0 for the first file to 1900 for the last, so an empty file is listed
            // too.
            s.File(dir + "/File number " + std::to_string(f) + ".text",
                   std::string(std::size_t{100} * f, 'x'));
        }
    }
    ASSERT_TRUE(s.Run("genisoimage -quiet -J -o j.iso src && genisoimage -quiet -R -o r.iso src && "
                      "mkfs.fat -C f.img 1440 && MTOOLS_SKIP_CHECK=1 mcopy -i f.img -s src/* ::"));
    for (const char* image : {"j.iso", "r.iso", "f.img"}) {
        SCOPED_TRACE(image);
        std::string why;
        const auto alone = OpenPath(s.Path(image), why);
        ASSERT_NE(alone, nullptr) << why;
        const std::vector<std::string> expected = Lines(ListTree(*alone));
        // Six folders, each one line for itself and 20 for its files, make 126; without this an
        // empty listing would equal another empty one.
        ASSERT_EQ(expected.size(), 6u * 21u);
        const auto shared = OpenPath(s.Path(image), why); // a fresh one: nothing learnt yet
        // Sized before the threads start, so the references stay valid, and each thread writes its
        // own element without a lock.
        std::vector<std::vector<std::string>> got(4);
        std::vector<std::thread> threads;
        for (auto& g : got) {
            threads.emplace_back([&shared, &g] { g = Lines(ListTree(*shared)); });
        }
        // Joined before the results are read and before the shared volume goes out of scope.
        for (auto& t : threads) {
            t.join();
        }
        for (const auto& g : got) {
            EXPECT_EQ(g, expected);
        }
    }
}

} // namespace
} // namespace imgtest
