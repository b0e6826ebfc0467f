// Built with ThreadSanitizer: the download threads read the offered-file list while the event loop
// changes it, and an access the two do not order is reported and fails the run even where the
// machine happens to hide it.
#include "downloads/download_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vexo {
namespace {

TEST(DownloadListRaceTest, ReadersAlwaysSeeAWholePublishedList) {
    DownloadList list;
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const auto files = list.snapshot();
                // Every list the writer publishes holds consecutive numbers, each entry's name
                // matching its path.
                for (size_t i = 0; i < files->size(); ++i) {
                    const OfferedFile& file = (*files)[i];
                    if (file.path != "/offers/" + file.name ||
                        (i > 0 && std::stoi(file.name) != std::stoi((*files)[i - 1].name) + 1)) {
                        broken.fetch_add(1);
                    }
                }
            }
        });
    }
    for (int i = 0; i < 1000; ++i) {
        list.append(QStringLiteral("/offers/%1").arg(i));
        if (list.size() > 8) {
            list.removeOne(list.paths().front());
        }
    }
    done.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(broken.load(), 0);
    ASSERT_EQ(list.snapshot()->size(), 8u);
    EXPECT_EQ(list.snapshot()->back().name, "999");
}

}  // namespace
}  // namespace vexo
