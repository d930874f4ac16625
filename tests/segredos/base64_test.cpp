/*
 * Checks that encoding pads its output and that decoding accepts only exact Base64.
 */
#include <gtest/gtest.h>

#include "core/base64.h"

namespace mercalo {
namespace {

TEST(Base64, CodificaEDecodificaEstrito) {
  EXPECT_EQ(base64_codificar(""), "");
  EXPECT_EQ(base64_codificar("f"), "Zg==");
  EXPECT_EQ(base64_codificar("fo"), "Zm8=");
  EXPECT_EQ(base64_codificar("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_decodificar("Zm9vYg=="), "foob");
  // In "Zh==", h is 33, so bits beyond the decoded byte are set.
  for (const char* mau : {"Zg=", "Zg", "Zh==", "Z===", "Zm9v YmFy", "Zm9*", "=Zm9"})
    EXPECT_FALSE(base64_decodificar(mau)) << mau;
}

}  // namespace
}  // namespace mercalo
