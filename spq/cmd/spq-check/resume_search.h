// After damage in a queue file, the search for where intact frames resume.
#ifndef SPQ_CMD_SPQ_CHECK_RESUME_SEARCH_H_
#define SPQ_CMD_SPQ_CHECK_RESUME_SEARCH_H_

#include <cstdint>
#include <functional>
#include <optional>

#include "spq/cmd/spq-check/chunk_reader.h"

namespace spq_check {

// Moves `chunk` past the damaged frame it stands at to the first offset from which intact frames
// chain, and returns that offset; empty, with the chunk at the end of what it could read, when
// the file ends (or a read fails) first. Frames chain from an offset when kResumeFrames complete
// frames follow one another there, each starting where the one before ends, or fewer reach
// exactly the end of the file; frames that the chunk cannot look at (a pipe cannot seek ahead)
// count as chaining. The damaged bytes are searched for markers in the chunk as they are read;
// `tell` hears of the offset reached now and then.
std::optional<int64_t> FindResume(ChunkReader& chunk, const std::function<void(int64_t)>& tell);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_RESUME_SEARCH_H_
