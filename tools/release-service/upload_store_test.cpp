#include "upload_store.h"

#include <gtest/gtest.h>

#include "test_helpers.h"

namespace drovix::release_service {
namespace {

TEST(UploadStoreTest, AddressesNeverUsedAreForgottenOnceTheyHaveExpired) {
  const test_support::ScratchDirectory dir("upload-store-");
  UploadStore store(dir.path());
  const std::int64_t start = 1'800'000'000;
  const std::int64_t ttl = 600;
  const std::int64_t expires = start + ttl;
  for (int i = 0; i < 100; ++i) store.create("unused.apk", 4, expires, start);
  const std::string receiving = store.create("receiving.apk", 4, expires, start);
  ASSERT_EQ(store.claim(receiving), UploadStore::Claim::kClaimed);
  const std::string stored = store.create("stored.apk", 4, expires, start);
  ASSERT_EQ(store.claim(stored), UploadStore::Claim::kClaimed);
  test_support::writeFile(store.partPath(stored), "PK\x03\x04");
  ASSERT_TRUE(store.commit(stored));
  ASSERT_EQ(store.uploadCount(), 102u);

  // At its expiry second an address is still valid on the wire, so it is kept.
  store.create("later.apk", 4, expires + ttl, expires);
  EXPECT_EQ(store.uploadCount(), 103u);

  store.create("latest.apk", 4, expires + 1 + ttl, expires + 1);
  EXPECT_EQ(store.uploadCount(), 4u) << "the unused addresses are gone; the others are kept";
  EXPECT_TRUE(store.find(stored));
  EXPECT_TRUE(store.find(receiving)) << "a body that arrives through an address in time may finish after it";

  store.abandon(receiving);
  EXPECT_FALSE(store.find(receiving)) << "its body failed after its address expired: no one can send it again";
  EXPECT_EQ(store.uploadCount(), 3u);
}

}  // namespace
}  // namespace drovix::release_service
