/*
 * Keeps one entry per registered link in a vector, in the order the links were added. Each entry
 * is found by the link's address as its key, and its name is used for lookup.
 */
#include "program/LinkList.h"

#include <algorithm>

namespace app {

void CLinkList::Add(const void* key, std::string name, unsigned models, std::function<bool()> absent,
                    std::function<void()> setNull)
{
    m_entries.push_back({key, std::move(name), models, std::move(absent), std::move(setNull)});
}

void CLinkList::Remove(const void* key)
{
    // Removes every entry with that key. A key that is not there leaves the list as it was.
    std::erase_if(m_entries, [key](const Entry& e) { return e.key == key; });
}

bool CLinkList::SetNull(const std::string& name)
{
    bool found = false;
    // Every entry with the name is set to its null, not only the first one, and found becomes true
    // if any matched.
    for (const Entry& e : m_entries)
        if (e.name == name) {
            e.setNull();
            found = true;
        }
    return found;
}

std::vector<std::string> CLinkList::Absent(SounderModel model) const
{
    std::vector<std::string> names;
    // A link counts only if its model mask includes this model and it holds its null right now.
    for (const Entry& e : m_entries)
        if ((e.models & ModelBit(model)) && e.absent())
            names.push_back(e.name);
    return names;
}

}  // namespace app
