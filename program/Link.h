// One link of the program to an object in a role: it starts at the role's
// named null object, and holds the object while the program has one. The
// program's objects call through it from any thread (the ping-data and
// reader threads too), so the pointer is atomic; the object set must outlive
// every call through the link, so it is set before the threads that call it
// can reach it and set back before it goes. A class below the program is
// handed the link as its TRoleLink, and calls through it the same way.
//
// The program sets a link where it makes the link's provider: a provider
// made before the link is handed to the link's constructor; one made after
// it (it needs what the link is handed to) gets a CLinkSetting beside it.
// An object that comes and goes at run time is one line where the program
// makes it: link.Set(&object), and link.Set(nullptr) before it goes.
#pragma once

#include "base/RoleLink.h"
#include "program/LinkList.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace app {

template <class Role, class Null>
class TLink final : public TRoleLink<Role>
{
public:
    // Registers with the list under its name, for the models in the mask.
    TLink(CLinkList& list, std::string name, unsigned models = kAllModels) : TRoleLink<Role>(&m_null), m_list(list)
    {
        m_list.Add(
            this, std::move(name), models, [this] { return IsAbsent(); }, [this] { Set(nullptr); });
    }
    // The same, set from the start to its provider, which is made before
    // the link and outlives it.
    TLink(CLinkList& list, std::string name, Role& provider, unsigned models = kAllModels)
        : TLink(list, std::move(name), models)
    {
        Set(&provider);
    }
    ~TLink() { m_list.Remove(this); }

    // The object from now on; null: the named null again.
    void Set(Role* role) { this->Store(role); }
    bool IsAbsent() const { return this->HoldsNull(); }

private:
    CLinkList& m_list;
    Null m_null;
};

// Sets a link to a provider made after the link, for the provider's life:
// declared right after the provider, it sets the link once the provider is
// there and sets it back to its named null before the provider goes.
class CLinkSetting
{
public:
    template <class Role, class Null>
    CLinkSetting(TLink<Role, Null>& link, std::type_identity_t<Role>& provider)
        : m_reset([&link] { link.Set(nullptr); })
    {
        link.Set(&provider);
    }
    ~CLinkSetting() { m_reset(); }
    CLinkSetting(const CLinkSetting&) = delete;
    CLinkSetting& operator=(const CLinkSetting&) = delete;

private:
    std::function<void()> m_reset;
};

}  // namespace app

namespace app {

// A link to an object the program may close while other threads call it
// (a sensor the ping-data, reader and decoding threads reach): each call
// holds a share of the object for its length, so the object outlives every
// call begun before Set(nullptr) returned. A call after that reaches the
// named null. A call's share may be the last: an object that must end on
// the user-interface thread is made through COwnerThreadRelease.
template <class Role, class Null>
class TSharedLink
{
public:
    TSharedLink(CLinkList& list, std::string name, unsigned models = kAllModels) : m_list(list)
    {
        m_list.Add(
            this, std::move(name), models, [this] { return IsAbsent(); }, [this] { Set(nullptr); });
    }
    ~TSharedLink() { m_list.Remove(this); }
    TSharedLink(const TSharedLink&) = delete;
    TSharedLink& operator=(const TSharedLink&) = delete;

    // The object with a share held until the end of the expression:
    // link->Call() keeps it for the call.
    std::shared_ptr<Role> operator->() const { return Get(); }
    std::shared_ptr<Role> Get() const
    {
        std::lock_guard lock(m_lock);
        if (m_role)
            return m_role;
        // The null is the link's own: a share that owns nothing.
        return std::shared_ptr<Role>(std::shared_ptr<Role>(), &m_null);
    }

    void Set(std::shared_ptr<Role> role)
    {
        std::shared_ptr<Role> old;
        {
            std::lock_guard lock(m_lock);
            old = std::exchange(m_role, std::move(role));
        }
        // The last share of an object going may be this one: it goes
        // outside the lock.
    }
    bool IsAbsent() const
    {
        std::lock_guard lock(m_lock);
        return !m_role;
    }

private:
    CLinkList& m_list;
    mutable Null m_null;
    mutable std::mutex m_lock;
    std::shared_ptr<Role> m_role;
};

}  // namespace app
