// A log target that keeps every error the toolkit's log would show (wxLogError and
// worse) instead of showing it, so that a test can tell whether an action reported one.
#ifndef NARRIX_TESTS_SUPPORT_ERRORCOLLECTOR_H
#define NARRIX_TESTS_SUPPORT_ERRORCOLLECTOR_H

#include <wx/arrstr.h>
#include <wx/log.h>

class ErrorCollector : public wxLog {
public:
    wxArrayString errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};

#endif
