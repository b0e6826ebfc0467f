/*
 * Stores each service with its registration name and interface type, and finds it by a linear scan
 * on the type. The entries own the services through type-erased shared pointers.
 */
#include "platform/service_registry.h"

#include "app/console.h"

namespace vexo {

bool ServiceRegistry::addEntry(const QString& name, std::type_index type,
                               std::shared_ptr<void> service) {
    // A clash on either the name or the type is refused and logged, and the first registration
    // stays.
    for (const auto& entry : entries_) {
        if (entry.name == name || entry.type == type) {
            console(QStringLiteral("service already registered: ") + name);
            return false;
        }
    }
    entries_.push_back(Entry{name, type, std::move(service)});
    return true;
}

void ServiceRegistry::logMissing(const char* what) {
    console(QString::fromLatin1(what) + QStringLiteral(" missing"));
}

void* ServiceRegistry::find(std::type_index type) const {
    for (const auto& entry : entries_) {
        if (entry.type == type) {
            return entry.service.get();
        }
    }
    return nullptr;
}

QStringList ServiceRegistry::names() const {
    QStringList out;
    for (const auto& entry : entries_) {
        out << entry.name;
    }
    return out;
}

}  // namespace vexo
