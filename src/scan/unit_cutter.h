// The cut-and-remove walk that every scanner is built on, in time that grows
// linearly with the text: take the first unit of the working text (an `open`
// marker up to the next `close` character after it), remove every occurrence
// of that unit from the working text, and go on until no complete unit is
// left.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "services/text.h"

namespace vantorel {

// Calls `on_unit` with each unit in the order the walk takes them: `open` as
// given, the text after the marker and `close`. Markers are found ignoring
// letter case, at character starts of `text` stepped in `cp`; a unit that
// never closes ends the walk. Removing a unit joins the text around it, so a
// marker may form across the join and is then found like any other.
// `open` must be non-empty ASCII. When `stop` becomes true the walk ends
// early (false is returned then).
//
// A set `wanted` picks the units handed on: the others are cut and removed
// all the same, only not handed on. It must answer alike for units that
// differ only in ASCII letter case; on most texts it then spares the walk
// all work on the units it turns down.
using UnitFilter = std::function<bool(std::string_view unit)>;
bool CutUnits(std::string_view text, CodePage cp, std::string_view open, char close,
              const std::function<void(const std::string& unit)>& on_unit,
              const std::atomic<bool>* stop = nullptr, const UnitFilter& wanted = nullptr);

// Whether `text` is flat for the marker: up to the first unit that never
// closes (where the walk ends), no marker lies inside another marker's unit
// and no unit has bytes right in front of it that begin the marker. On such
// a text the walk takes the units in text order, each the first time it is
// seen (letter case ignored): no removal changes another unit or forms a
// marker.
bool IsFlatFor(std::string_view text, CodePage cp, std::string_view open, char close);

// The Flash tag walk: for the first ".swf" of the working text, the text from
// just after the last "<" in front of it (or from the start, without such a
// "<") up to the next ">" is removed everywhere and handed to `on_tag`; the
// walk ends when no ".swf" is left or that text never closes.
bool CutFlashTags(std::string_view text, CodePage cp,
                  const std::function<void(const std::string& tag)>& on_tag,
                  const std::atomic<bool>* stop = nullptr);

// Two kinds of chunk cut in turns: the first `first` chunk, then the first
// `second` chunk, each removed everywhere and handed to `on_chunk` (0 or 1
// for which), until neither marker is left. A chunk that never closes takes
// the rest of the text with it.
bool CutChunksInTurn(std::string_view text, CodePage cp, std::string_view first, std::string_view second,
                     char close, const std::function<void(int which, const std::string& chunk)>& on_chunk,
                     const std::atomic<bool>* stop = nullptr);

}  // namespace vantorel
