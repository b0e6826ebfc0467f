#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <typeindex>
#include <vector>

namespace vexo {

// The native services the host makes available to the application, each registered once under
// its registration name. The application asks for a service by its interface type.
class ServiceRegistry final {
  public:
    template <typename Interface>
    bool add(const QString& name, std::shared_ptr<Interface> service) {
        return addEntry(name, std::type_index(typeid(Interface)), std::move(service));
    }

    template <typename Interface>
    Interface* get() const {
        return static_cast<Interface*>(find(std::type_index(typeid(Interface))));
    }

    // The service, or null once "<what> missing" has been logged: a platform may lack a facility,
    // and its callers carry on without it.
    template <typename Interface>
    Interface* need(const char* what) const {
        auto* service = get<Interface>();
        if (!service) {
            logMissing(what);
        }
        return service;
    }

    // Registration names in the order the services were registered.
    QStringList names() const;

  private:
    struct Entry {
        QString name;
        std::type_index type;
        std::shared_ptr<void> service;
    };
    bool addEntry(const QString& name, std::type_index type, std::shared_ptr<void> service);
    void* find(std::type_index type) const;
    static void logMissing(const char* what);

    std::vector<Entry> entries_;
};

}  // namespace vexo
