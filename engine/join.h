// The join: the next track produced on from the sample after the last one of
// the track heard, within the same stream and buffer. Every change of the
// stream's join state is made in join.cpp. All of it runs holding StreamUse.
#pragma once
#include <cstdint>

namespace engine {

// The producer has met the end of the source's data, its last byte ending at
// start + made of the half it is producing: a next track may follow there
// (DataEnded is told). Nothing changes while a next track is queued or was
// refused: one queued and not yet heard is played out instead, should it end
// so soon.
void MarkDataEnded(std::uint8_t* start, std::uint32_t made);

// The half event that took the count from `before` to `after` passed the
// join to the queued track: it is being heard.
bool JoinPassed(std::int64_t before, std::int64_t after);

// When the end of the source's data has been met and play has not yet
// entered the half that holds it: opens `name` into the other source and,
// when its output format is the stream's, produces it on from the sample
// after the last one within the same buffer (Queued). False when it came too
// late, or `name` cannot be opened or has another format: the stream then
// plays silence to its end (Refused) and the other source is closed.
bool JoinTrack(const char* name);

// When the count has passed the join: the queued source becomes the heard
// one, the last one is closed, and the count runs from the queued track's
// start. False while nothing is queued or the join is still ahead.
bool TakeJoin();

// A new start, a seek or a lost device: whatever was opened behind the track
// heard is closed, and the heard source is the one produced again.
void DropJoin();

}  // namespace engine
