// AudiobookPlan: how the text of one export is cut into sound files — one file, one
// file per chapter of the imported book, or a file every N minutes cut at a sentence
// end — and what the files are called ("03 - The Storm.mp3", the title made safe for
// a file name). Also where a text's sentences are, for the cuts and the timed text.
// No window: narrix-export and the window's export share it.
#ifndef NARRIX_EXPORT_AUDIOBOOKPLAN_H
#define NARRIX_EXPORT_AUDIOBOOKPLAN_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "import/BookOutline.h"

enum class AudiobookSplit {
    None,     // one file
    Chapters, // one file per chapter
    Minutes   // a file every N minutes, cut at a sentence end
};

// One file of an export: the bytes [begin, end) of the text, and its title.
struct AudiobookPart {
    size_t begin = 0, end = 0;
    std::string title;
};

class AudiobookPlan {
public:
    // "none", "chapters" or "minutes=N" (N from 1 to 1440); false for anything else.
    static bool ParseSplit(const std::string& name, AudiobookSplit& split, int& minutes);

    // The parts of `text` (UTF-8). Chapters: the outline's, the text before the first
    // going with it; a chapter with nothing to say is left out; a text without chapters
    // is one part. Minutes: cut at the first sentence end after `minutes` of speech at
    // `wordsPerMinute`. Parts are titled by their chapter, else "`title` (part i)" or
    // `title` alone for a single part.
    static std::vector<AudiobookPart> Parts(const std::string& text, const BookOutline& outline,
                                            AudiobookSplit split, int minutes, int wordsPerMinute,
                                            const std::string& title);

    // `title` fit for a file name: no slash, no control character, no leading dot or
    // trailing blank or dot, characters that some file systems refuse (\ : * ? " < > |)
    // replaced, blanks collapsed, at most 100 bytes (whole characters); "Untitled" when
    // nothing is left.
    static std::string SafeFileName(const std::string& title);
    // "NN - Title.ext" for part `index` (from 0) of `count`: NN from 01, as wide as
    // `count` needs (at least two digits).
    static std::string PartFileName(size_t index, size_t count, const std::string& title,
                                    const std::string& extension);

    // The sentences of the bytes [begin, end) of `text` (UTF-8), as byte ranges without
    // the blanks around them; a sentence never runs over a line break.
    static std::vector<std::pair<size_t, size_t>> Sentences(const std::string& text, size_t begin, size_t end);
};

#endif
