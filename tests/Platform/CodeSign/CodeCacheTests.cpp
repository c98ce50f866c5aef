/*
 * Checks that CodeCache answers repeated questions about a signed bundle, or about an open
 * program, without reading files again. It must still read them again once their contents change,
 * even when size and modification time stay the same. ReadWatch uses inotify access events to see
 * which files were read between calls. changeQuietly and makeSparse set up files that defeat cheap
 * checks or would cost memory to hold. Before each test the fixture signs a fresh bundle with the
 * test authority, so every first verify starts from a bundle that should pass.
 */
#include "Platform/CodeSign/CodeCache.hpp"

#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "Platform/CodeSign/FileDigest.hpp"
#include "Platform/CodeSign/support/BundleFixture.hpp"
#include "Platform/CodeSign/support/TestPKI.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <set>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::TestPKI;

constexpr const char* team = "A1B2C3D4E5";

// Tells which files of a folder tree were read, as the kernel reports it. Listing a folder is not
// reading a file.
class ReadWatch {
public:
    // Watches the folder and every folder below it as they stand now; inotify watches don't
    // recurse, so folders made later go unwatched.
    explicit ReadWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watch(folder);
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_directory())
                watch(entry.path());
    }
    ~ReadWatch() { ::close(fd_); }
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    // The names of the files read since the last call.
    std::set<std::string> read()
    {
        std::set<std::string> names;
        alignas(inotify_event) std::array<char, 16384> buffer{};
        // The descriptor is non-blocking, so read() returns -1 once no events are queued, and the
        // loop ends instead of waiting.
        for (ssize_t size; (size = ::read(fd_, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // Counts only access events on named files. Names are relative to their watched
                // folder, so same-named files in different folders fold into one entry.
                if ((event->mask & IN_ACCESS) && !(event->mask & IN_ISDIR) && event->len > 0)
                    names.insert(event->name);
                // Each event is followed by its name field of len bytes, so the next event starts
                // past both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    void watch(const fs::path& folder) { EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_ACCESS), 0); }

    int fd_;
};

// Rewrites a file with other bytes of the same length and gives it back its modification time:
// only its change time tells.
void changeQuietly(const fs::path& file)
{
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    std::string text(static_cast<std::size_t>(before.st_size), 'x');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // Restores the old access and modification times; the kernel still updates the change time,
    // and that is all that marks the rewrite.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A file of this many bytes that takes no room on disk: it reads as zeros.
void makeSparse(const fs::path& file, std::uint64_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file with ftruncate leaves a hole that reads as zeros.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

long peakMemoryKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the peak resident size in KiB. It only grows, so the difference of two
    // readings is how far the peak rose in between.
    return usage.ru_maxrss;
}

struct CodeCacheTest : ::testing::Test {
    testing::TempFolder folder;
    TestPKI pki;
    fs::path bundle = testing::makeBundle(folder.path());
    CodeCache cache;

    void SetUp() override { BundleSignature::sign(bundle, "tarvel.wallet", pki.identity(team)); }
};

TEST_F(CodeCacheTest, ABundleIsReadAgainOnlyOnceItChanged)
{
    ReadWatch watch(bundle);
    const struct {
        const char* name;
        std::function<void()> change;
        std::int32_t expected;
    } steps[] = {
        {"first check", [] {}, CodeSignStatus::success},
        {"the same bytes written again", [&] { testing::writeFile(bundle / "Info.json", R"({"version":"1.0"})"); },
         CodeSignStatus::success},
        {"other bytes, same size and time", [&] { changeQuietly(bundle / "share/tarvel/emblem.svg"); },
         CodeSignStatus::bundleModified},
        {"put right again", [&] { testing::writeFile(bundle / "share/tarvel/emblem.svg", "<svg/>"); },
         CodeSignStatus::success},
        {"a file added", [&] { testing::writeFile(bundle / "share/tarvel/extra", "x"); },
         CodeSignStatus::bundleModified},
    };
    for (const auto& step : steps) {
        step.change();
        // Discards earlier events so that only the verify's own reads are counted.
        watch.read();
        EXPECT_EQ(cache.verify(bundle, pki.anchorPEM()).status, step.expected) << step.name;
        EXPECT_FALSE(watch.read().empty()) << step.name << ": read after the change";
        // Asked again with nothing changed: the answer, a refusal too, comes without a read.
        EXPECT_EQ(cache.verify(bundle, pki.anchorPEM()).status, step.expected) << step.name;
        EXPECT_EQ(watch.read(), std::set<std::string>{}) << step.name << ": nothing read when asked again";
    }
}

TEST_F(CodeCacheTest, AProgramIsHashedAgainOnlyOnceItChanged)
{
    const auto program = bundle / "bin/tarvel";
    ReadWatch watch(bundle);
    auto digestOfProgram = [&] {
        const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
        // digest works from an open descriptor, and the file is closed again after each call.
        auto digest = cache.digest(fd);
        ::close(fd);
        return digest;
    };
    const auto first = digestOfProgram();
    ASSERT_TRUE(first);
    // Without a program, makeBundle writes this text as bin/tarvel, so the first digest is its
    // SHA-256.
    EXPECT_EQ(Bytes::hex(*first), Bytes::hex(Bytes::sha256(asBytes(std::string_view("#!/bin/true\n")))));
    EXPECT_EQ(watch.read(), std::set<std::string>{"tarvel"});
    EXPECT_EQ(digestOfProgram(), first);
    EXPECT_EQ(watch.read(), std::set<std::string>{});

    changeQuietly(program);
    // Size and modification time are unchanged, yet the file is read and hashed again, so the
    // cache looks beyond those two.
    EXPECT_NE(digestOfProgram(), first);
    EXPECT_EQ(watch.read(), std::set<std::string>{"tarvel"});
}

TEST_F(CodeCacheTest, LargeFilesAreHashedInPiecesAndTooLargeOnesNotAtAll)
{
    // Just under the limit: signed and checked without the file ever being held in memory.
    const auto large = bundle / "share/tarvel/large";
    // 200 << 20 bytes is 200 MiB. The peak may rise by less than 64 * 1024 KiB (64 MiB), so
    // neither signing nor verifying can have held the whole file.
    const std::uint64_t largeSize = 200ull << 20;
    makeSparse(large, largeSize);
    const long before = peakMemoryKiB();
    BundleSignature::sign(bundle, "tarvel.wallet", pki.identity(team));
    EXPECT_EQ(cache.verify(bundle, pki.anchorPEM()).status, CodeSignStatus::success);
    EXPECT_LT(peakMemoryKiB() - before, 64 * 1024) << "KiB more at the peak";

    // Past the limit: refused on its size, never read.
    ReadWatch watch(bundle);
    // One byte past FileDigest::sizeLimit; being sparse, it costs nothing on disk.
    makeSparse(bundle / "share/tarvel/huge", FileDigest::sizeLimit + 1);
    EXPECT_EQ(cache.verify(bundle, pki.anchorPEM()).status, CodeSignStatus::bundleModified);
    EXPECT_EQ(watch.read().count("huge"), 0u);
}

TEST_F(CodeCacheTest, AFolderOfMoreEntriesThanAnyBundleIsRefusedUnread)
{
    // Counting from 0 to entryLimit inclusive makes entryLimit + 1 new files, on top of the
    // bundle's own.
    for (std::size_t i = 0; i <= CodeCache::entryLimit; ++i)
        std::ofstream(bundle / ("f" + std::to_string(i)));
    // Watching starts after the files are made, so only reads made by verify can show.
    ReadWatch watch(bundle);
    EXPECT_EQ(cache.verify(bundle, pki.anchorPEM()).status, CodeSignStatus::bundleModified);
    EXPECT_EQ(watch.read(), std::set<std::string>{});
}

} // namespace
} // namespace tarvel
