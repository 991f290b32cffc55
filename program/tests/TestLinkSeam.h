// A test's own object in one of the program's links for a scope: the link's
// earlier object is back when the scope ends, so nothing of the test's is
// left in the program that outlives it.
#pragma once

#include "app/HelpPageViewer.h"
#include "program/Link.h"

#include <functional>
#include <string>
#include <type_traits>

template <class Role, class Null>
class TLinkSeam
{
public:
    TLinkSeam(app::TLink<Role, Null>& link, std::type_identity_t<Role>& object) : m_link(link), m_previous(&*link)
    {
        m_link.Set(&object);
    }
    ~TLinkSeam() { m_link.Set(m_previous); }
    TLinkSeam(const TLinkSeam&) = delete;
    TLinkSeam& operator=(const TLinkSeam&) = delete;

private:
    app::TLink<Role, Null>& m_link;
    Role* m_previous;
};

// The help pages the program asked for, handed to the case instead of shown.
class CTestHelpPages final : public app::IHelpPageViewer
{
public:
    explicit CTestHelpPages(std::function<void(const std::string& address)> asked) : m_asked(std::move(asked)) {}
    void Show(const std::string& address) override { m_asked(address); }

private:
    std::function<void(const std::string&)> m_asked;
};
