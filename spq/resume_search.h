// After damage in a queue file, the search for where intact frames resume.
#ifndef SPQ_RESUME_SEARCH_H_
#define SPQ_RESUME_SEARCH_H_

#include <cstdint>
#include <functional>
#include <optional>

#include "spq/frame_reader.h"

namespace spq {

// How many complete frames in a row, after damage, show that intact frames resume there (fewer
// when they reach the end of the file exactly).
inline constexpr int kResumeFrames = 4;

// Moves `reader`, which stands at a refused frame (a bad marker or a length over the limit),
// past it to the first offset from which intact frames chain, and returns that offset; the
// reader then stands there with the same frame number. Frames chain from an offset when
// kResumeFrames complete frames follow one another there, each starting where the one before
// ends, or fewer reach exactly the end of the data; frames that cannot be looked at because a
// read fails count as chaining (the read error is met when they are read). Empty, with the
// reader at the last bytes it holds (fewer than a prefix), when the data ends or a read fails
// first.
//
// The bytes are read once, front to back: every candidate is checked in the bytes the reader
// holds, which it reads further ahead as a candidate's frames need (at most kResumeFrames
// frames of 10 MiB), so the work per byte is bounded whatever the bytes are. `tell`, when set,
// hears of the offset reached now and then.
std::optional<int64_t> FindResume(FrameReader& reader,
                                  const std::function<void(int64_t)>& tell = {});

}  // namespace spq

#endif  // SPQ_RESUME_SEARCH_H_
