// A log target that keeps the errors logged instead of showing them.
#include "tests/support/ErrorCollector.h"

void ErrorCollector::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    if (level <= wxLOG_Error)
        errors.push_back(msg);
}
