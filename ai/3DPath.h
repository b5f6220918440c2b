#pragma once

#include <string>

// A 3D path of the AI manager: a named graph of nodes and edges that
// objects follow. The AI manager owns every path.
class C3DPath
{
public:
    explicit C3DPath(const char* name) : m_Name(name ? name : "") {}

    const char* GetName() const { return m_Name.c_str(); }

private:
    std::string m_Name;
};
