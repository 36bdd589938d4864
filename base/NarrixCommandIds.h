// Command and window identifiers of the main window. They live low, beside the other
// shared helpers, because the speech controller posts ID_STOP_SPEAK and the editor's
// context menu issues ID_SPEAK_FROM_CURSOR without knowing the main window. The
// editor's own identifiers live beside it (editor/NarrixRichEdit.h); note that its Clear
// All shares the value 10014 with Speak here, and routing keeps the two apart.
#ifndef NARRIX_BASE_NARRIXCOMMANDIDS_H
#define NARRIX_BASE_NARRIXCOMMANDIDS_H

enum {
    ID_STATUS_BAR = 10006,
    ID_MAIN_FRAME = 10009,
    ID_RICH_EDIT = 10012,
    ID_SPEAK = 10014,
    ID_VOICE_COMBO = 10022,
    ID_STOP_SPEAK = 10024,
    ID_OPEN_DOCUMENT = 10025,
    ID_EXPORT = 10027,
    ID_SAVE_DOCUMENT = 10028,
    ID_SPEAK_FROM_CURSOR = 10031,
    ID_PAUSE_RESUME = 10035,
    ID_SPEED_SPIN = 10036,
    ID_VOLUME_SPIN = 10037,
    ID_CLEAR_ALL = 10038,
    ID_NEW_DOCUMENT = 10039,
    ID_SAVE_AS_DOCUMENT = 10040,
    // Moving while reading, reading what was copied, the recent files.
    ID_NEXT_SENTENCE = 10100,
    ID_PREVIOUS_SENTENCE = 10101,
    ID_NEXT_PARAGRAPH = 10102,
    ID_PREVIOUS_PARAGRAPH = 10103,
    ID_SPEAK_CLIPBOARD = 10104,
    ID_RECENT_FILES = 10105
};

#endif
