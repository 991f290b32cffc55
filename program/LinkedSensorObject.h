// The one shape of every sensor and output object of the program: its typed
// object, run step by step as its declaration says (TSensorDeclaration).
#pragma once

#include "app/SensorObject.h"
#include "outputs/OutputSlot.h"
#include "program/SensorDeclaration.h"
#include "program/SensorInputs.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace app {

// Each step calls the matching function of the declaration, and a step whose function is empty
// does nothing. The declaration is held by reference, so it must outlive the object. The inputs
// are shared, so every object keeps them alive.
template <class T>
class TLinkedSensorObject final : public TSensorObject<T>
{
public:
    TLinkedSensorObject(const TSensorDeclaration<T>& declaration, std::shared_ptr<const SSensorInputs> inputs,
                        std::shared_ptr<T> object)
        : TSensorObject<T>(std::move(object)), m_declaration(declaration), m_inputs(std::move(inputs))
    {
        // The output slot is attached first, then the declaration's attach runs with a shared
        // pointer. The destructor undoes these steps in reverse order, after unlinking.
        if constexpr (kOutput)
            if (m_declaration.outputSlot)
                m_declaration.outputSlot(*m_inputs).Attach(*this->Get());
        if (m_declaration.attach)
            m_declaration.attach(*m_inputs, this->Shared());
    }
    ~TLinkedSensorObject() override
    {
        // Unlinking first means no new caller reaches the object while detach runs. If Close
        // already ran, this is the second unlink.
        Unlink();
        if (m_declaration.detach)
            m_declaration.detach(*m_inputs, *this->Get());
        if constexpr (kOutput)
            if (m_declaration.outputSlot)
                m_declaration.outputSlot(*m_inputs).Detach();
    }
    TLinkedSensorObject(const TLinkedSensorObject&) = delete;
    TLinkedSensorObject& operator=(const TLinkedSensorObject&) = delete;

    // Without a setup function the result is 0.
    long Setup() override { return m_declaration.setup ? m_declaration.setup(*this->Get()) : 0; }
    void TakeKey(HKEY key) override
    {
        if (m_declaration.takeKey)
            m_declaration.takeKey(*this->Get(), key);
    }
    void Start() override
    {
        // The object is started before it is linked, so whatever link hands it to reaches an
        // object that has already started.
        if (m_declaration.start)
            m_declaration.start(*this->Get());
        if (m_declaration.link)
            m_declaration.link(*m_inputs, this->Shared());
    }
    void SetSourceList(const std::vector<std::string>& names) override
    {
        if (m_declaration.sourceList)
            m_declaration.sourceList(*this->Get(), names);
    }
    void SetTransceiverList(const std::vector<std::string>& names) override
    {
        if (m_declaration.transceiverList)
            m_declaration.transceiverList(*this->Get(), names);
    }
    void Close() override
    {
        // Nobody new reaches it; a call under way holds its own share.
        Unlink();
        if (m_declaration.close)
            m_declaration.close(*this->Get());
    }
    bool HasSettingsDialog() const override { return m_declaration.settingsDialog != nullptr; }
    void RunSettingsDialog() override
    {
        if (m_declaration.settingsDialog)
            m_declaration.settingsDialog(*this->Get(), *m_inputs);
    }
    void RestoreFactoryDefaults() override
    {
        if (m_declaration.factoryDefaults)
            m_declaration.factoryDefaults(*this->Get());
    }

    // The object of a declaration, made from what the program hands it.
    static std::unique_ptr<CSensorObject> Make(const TSensorDeclaration<T>& declaration,
                                               const std::shared_ptr<const SSensorInputs>& inputs, SounderModel model)
    {
        // The declaration's make gets the inputs and the sounder model. The result is wrapped with
        // the same declaration and inputs.
        return std::make_unique<TLinkedSensorObject>(declaration, inputs, declaration.make(*inputs, model));
    }

private:
    // Only an output takes a slot of the output list.
    static constexpr bool kOutput = std::is_convertible_v<T&, IOutput&>;

    void Unlink()
    {
        if (m_declaration.unlink)
            m_declaration.unlink(*m_inputs);
    }

    const TSensorDeclaration<T>& m_declaration;
    const std::shared_ptr<const SSensorInputs> m_inputs;
};

}  // namespace app
