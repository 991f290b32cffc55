// What a class below the program holds of an object in a role that the
// program links in: the object while the program has one, else the role's
// named null. The program owns the link (and the null); the holder only
// reads it, from any thread, so the pointer is atomic.
#pragma once

#include <atomic>

template <class Role>
class TRoleLink
{
public:
    TRoleLink(const TRoleLink&) = delete;
    TRoleLink& operator=(const TRoleLink&) = delete;

    Role& operator*() const { return *m_role.load(std::memory_order_acquire); }
    Role* operator->() const { return m_role.load(std::memory_order_acquire); }

protected:
    // null: the link's named null object, which must outlive the link.
    explicit TRoleLink(Role* null) : m_null(null), m_role(null) {}
    ~TRoleLink() = default;

    void Store(Role* role) { m_role.store(role ? role : m_null, std::memory_order_release); }
    bool HoldsNull() const { return m_role.load(std::memory_order_acquire) == m_null; }

private:
    Role* m_null;
    std::atomic<Role*> m_role;
};

// A link that holds one object for good: what a class is handed where no
// program links it (tests, tools, benchmarks).
template <class Role>
class TFixedLink final : public TRoleLink<Role>
{
public:
    explicit TFixedLink(Role& role) : TRoleLink<Role>(&role) {}
};

// The link of a class that nothing links: it holds the role's named null
// for the program's life (stateless, so one serves every holder).
template <class Role, class Null>
const TRoleLink<Role>& NullLink()
{
    static Null null;
    static const TFixedLink<Role> link(null);
    return link;
}
