#include "frame_notes.h"

#include "module/command_text.h"

namespace vistrel::web {

void FrameNotes::add(const link::Frame& frame) {
  module::CommandText text = module::command_text(frame.bytes);
  notes_.push_back(std::make_shared<const Note>(
      Note{frame.start, frame.end, link::hex_bytes(frame.bytes), std::move(text.name), std::move(text.call)}));
  if (notes_.size() > kFramesKept) notes_.pop_front();
}

nlohmann::json FrameNotes::json() const {
  nlohmann::json notes = nlohmann::json::array();
  for (const auto& note : notes_)
    notes.push_back({{"start_us", board::to_micros(note->start)},
                     {"end_us", board::to_micros(note->end)},
                     {"bytes", note->bytes},
                     {"name", note->name},
                     {"command", note->command}});
  return notes;
}

}  // namespace vistrel::web
