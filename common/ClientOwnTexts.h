#pragma once
// The language ids this client adds to the system's own: captions and
// messages of its screens that the system's language file need not hold.
// Each keeps its texts here as well as in the language file; a language
// table read from a file that lacks one of these ids reads it from here (the
// Chinese text for language "00", the English text for any other), never as
// "???".  A table with no file read answers them as any id ("??").

#include <cstdint>
#include <span>
#include <string_view>

struct ClientOwnText {
  int32_t id = 0;
  std::u16string_view chinese;  // as in the language file ("\n" and "\t" unexpanded)
  std::u16string_view english;
};

// Every such id, in ascending order.
std::span<const ClientOwnText> ClientOwnTexts();

// The entry of an id, null for an id the system gives.
const ClientOwnText* FindClientOwnText(int32_t id);
