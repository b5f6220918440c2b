#pragma once

// The parameter editor's navigator layer. While one exists, string-table
// parameters keep their IDs when read so that the editor saves IDs again.
// The object being constructed becomes the one GetEditNavigator returns,
// until it is destroyed.
class CEditNavigator
{
public:
    CEditNavigator();
    virtual ~CEditNavigator();
    CEditNavigator(const CEditNavigator&) = delete;
    CEditNavigator& operator=(const CEditNavigator&) = delete;
};

// The navigator, or null while none is open.
CEditNavigator* GetEditNavigator();
