// Fixed-point arithmetic, the activation table, the random draws and the
// sigmoid: the numbers the learning core is built from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "problem/fixed.h"
#include "engine/forward.h"
#include "engine/learning.h"
#include "engine_support.h"
#include "platform/random.h"
#include "platform/system.h"
#include "velnor_test.h"

using engine_test::plain_fixed_mul;
using engine_test::plain_table_activation;

TEST(FixedMul, DocumentedProducts) {
  struct Case {
    fixed a, b, product;
  } cases[] = {
      {ONE, ONE, ONE},
      {-ONE, 8388608, -8388608},
      {3, 3, 0},
      {-1, 1, 0},  // toward zero, not -1
      {6710886, 4194304 + 1677721, 2348809},
      {6710886, 6710886, 2684354},
      {INT32_MIN, ONE, INT32_MIN},
      {INT32_MIN, INT32_MIN, 0},            // 2^62 >> 24 = 2^38: the high bits are lost
      {128 * 1024 * 1024, ONE * 2, 268435456},
      {1 << 30, 1 << 30, 0},                // 64 * 64 = 4096 does not fit: bits 24..55 of 2^60
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(plain_fixed_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
  }
}

TEST(FixedMul, MatchesMagnitudeDefinitionAcrossSigns) {
  uint32_t s = 7;
  auto next = [&s]() {
    s = s * 1103515245u + 12345u;
    return (int32_t)(s ^ (s >> 13) * 2654435761u);
  };
  for (int i = 0; i < 200000; i++) {
    const int32_t a = next(), b = i % 3 == 0 ? next() >> (i % 31) : next();
    ASSERT_EQ(fixed_mul(a, b), plain_fixed_mul(a, b)) << a << " * " << b;
  }
}

TEST(FixedConversion, ToFixedRoundsAndTruncates) {
  struct Case {
    long double real;
    fixed value;
  } cases[] = {
      {0.6f, 10066330},   // the default factors as 32-bit reals
      {0.9f, 15099494},
      {0.0001f, 1678},
      {1.0L, ONE},
      {0.5L, 8388608},
      {-1.2L / 16777216.0L, 0},      // -1.2 units of the last place: toward zero after adding one half
      {-1.7L / 16777216.0L, -1},
      {2.4L / 16777216.0L, 2},
      {2.6L / 16777216.0L, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(to_fixed(c.real), c.value) << (double)c.real;
}

TEST(FixedConversion, ValuesOutsideTheRangeDoNotWrap) {
  EXPECT_EQ(to_fixed(200.0L), INT32_MAX);
  EXPECT_EQ(to_fixed(-200.0L), INT32_MIN);
  EXPECT_EQ(to_fixed(std::numeric_limits<long double>::quiet_NaN()), 0);
  EXPECT_EQ(to_fixed(std::numeric_limits<long double>::infinity()), INT32_MAX);
}

TEST(FixedConversion, FixedToReal) {
  EXPECT_EQ(fixed_to_real(ONE), 1.0f);
  EXPECT_EQ(fixed_to_real(-8388608), -0.5f);
  EXPECT_EQ(fixed_to_real(1678), (float)(1678 / 16777216.0));
  EXPECT_EQ(fixed_to_real(INT32_MIN), -128.0f);
}

class ActivationTable : public ::testing::Test {
 protected:
  void SetUp() override { build_activation_table(); }
};

TEST_F(ActivationTable, DocumentedActivations) {
  struct Case {
    fixed net, activation;
  } cases[] = {
      {0, 8388608},
      {ONE, 12265128},
      {-ONE, 4512089},
      {8 * ONE, 16771411},
      {-9 * ONE, 5626},
      {262144, 8454138},  // halfway between entries 256 and 257
      {8 * ONE - 1, 16771411},
      {-8 * ONE, 5626},
      {INT32_MAX, 16771411},
      {INT32_MIN, 5626},
  };
  for (const Case& c : cases) EXPECT_EQ(table_activation(c.net), c.activation) << c.net;
}

TEST_F(ActivationTable, EntriesAtTheEndsAndMiddle) {
  EXPECT_EQ(plain_table_activation(-8 * ONE), 5626);            // entry 0
  EXPECT_EQ(plain_table_activation(0), 8388608);                // entry 256
  EXPECT_EQ(plain_table_activation(8 * ONE - (1 << 19)), 16771411);  // entry 511
  EXPECT_EQ(plain_table_activation(ONE / 32), 8519669);         // entry 257
}

// The branch-free lookup agrees with the algorithm written out with its
// tests, over the whole table and past both ends.
TEST_F(ActivationTable, MatchesTheAlgorithmEverywhere) {
  for (int64_t net = -10LL * ONE; net <= 10LL * ONE; net += 997)
    ASSERT_EQ(table_activation((fixed)net), plain_table_activation((fixed)net)) << net;
  for (int64_t net = INT32_MIN; net <= INT32_MAX; net += 65537)
    ASSERT_EQ(table_activation((fixed)net), plain_table_activation((fixed)net)) << net;
}

TEST(RandomDraws, FirstDrawsAfterStart) {
  random_reset();
  const int expected[] = {346, 130, 10982, 1090, 11656};
  for (int e : expected) EXPECT_EQ(random_draw(), e);
}

TEST(RandomDraws, WideAndNarrowDrawsAreDoubleExpressions) {
  random_reset();
  const double wide = wide_draw();
  EXPECT_EQ(wide, 346 / 32767.0 * 0.6 - 0.3);
  EXPECT_NEAR(wide, -0.293664, 5e-7);
  EXPECT_EQ((float)wide, (float)(346 / 32767.0 * 0.6 - 0.3));
  EXPECT_EQ(narrow_draw(), 130 / 32767.0 * 0.3 - 0.15);
  random_reset();
  for (int i = 0; i < 2000; i++) {
    const double w = wide_draw(), n = narrow_draw();
    ASSERT_GE(w, -0.3);
    ASSERT_LE(w, 0.3);
    ASSERT_GE(n, -0.15);
    ASSERT_LE(n, 0.15);
  }
}

TEST(Sigmoid, DocumentedValues) {
  math_errors_clear();
  EXPECT_EQ(sigmoid(0.0f), 0.5f);
  EXPECT_NEAR(sigmoid(-46.0f), 1.05e-20f, 0.01e-20f);
  EXPECT_GT(sigmoid(-46.0f), 0.0f);
  EXPECT_EQ(sigmoid(-46.1f), 0.0f);
  EXPECT_EQ(sigmoid(50.0f), 1.0f);
  EXPECT_EQ(sigmoid(800.0f), 1.0f);     // e^-x underflows: counts as 0
  EXPECT_EQ(sigmoid(-800.0f), 0.0f);    // e^-x would overflow
  EXPECT_EQ(sigmoid(-1e30f), 0.0f);
  EXPECT_EQ(sigmoid(1.0f), (float)(1.0L / (1.0L + (long double)std::exp(-1.0))));
  EXPECT_EQ(math_errors_raised(), 0) << "the sigmoid must not raise a math error";
}
