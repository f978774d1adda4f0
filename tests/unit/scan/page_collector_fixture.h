// Shared set-up of the page collector tests: a run whose page lies at
// kBase + "index.html", and the case row the tables use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_state.h"
#include "support/test_support.h"

namespace vantorel::test {

using Links = std::vector<std::string>;

inline const std::string kBase = "http://www.example.com/news/";

class PageCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.page_url = kBase + "index.html";
    state_.host = &host_;
    state_.page_base = kBase;
  }

  FakeHost host_;
  RunState state_;
};

// One page and what a collector must record from it.
struct PageCase {
  const char* name;
  const char* html;
  Links page_links;  // raw links appended to PageLinks
  Links urls;        // absolute addresses appended to the caller's list
};

}  // namespace vantorel::test
