#pragma once
// A paged read's requests answered from a script of replies, for tests of
// pagedlist::ReadPages.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Answers each request with the script's next reply ("" answers -5 with no
// reply) and notes the id each request asked after; `next` counts the
// replies given.
inline std::function<int(uint32_t, std::string&)> ScriptedPages(const std::vector<std::string>& replies,
                                                                std::vector<uint32_t>& asked, size_t& next) {
  return [&replies, &asked, &next](uint32_t after, std::string& reply) {
    asked.push_back(after);
    const std::string& r = replies.at(next++);
    if (r.empty()) return -5;
    reply = r;
    return static_cast<int>(r.size());
  };
}

}  // namespace testsupport
