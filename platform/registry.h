#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Read-only registry answers. Live keys come from the running system (host
// name, DNS domain, network interfaces, ...); the file named by the variable
// TARVENOR_REGISTRY adds or overrides keys and values, or removes live keys.
// No key is ever created.
//
// Live keys (HKLM):
//   System\CurrentControlSet\Control\ComputerName\ComputerName
//       ComputerName          the host name up to its first "."
//   System\CurrentControlSet\Services\TCPIP\Parameters
//       Domain                the DNS domain (canonical name after its first
//                             ".", else "domain" / first "search" entry of
//                             /etc/resolv.conf, else empty)
//       DhcpDomain            empty
//   System\CurrentControlSet\Services\TCPIP\Parameters\Interfaces\<name>
//       IPAddress             the first IPv4 address, one subkey per
//       DhcpIPAddress         non-loopback interface in getifaddrs order;
//                             DhcpIPAddress is empty
//   System\CurrentControlSet\Control\Print\Printers
//       DefaultSpoolDirectory empty
//
// The override file (Windows-1252 text, one statement a line):
//   ; comment            lines starting with ";" or "#" are ignored
//   [HKLM\Key\Path]      makes the key current, adding it (and its parents)
//                        when missing; HKCU\ (or HKEY_LOCAL_MACHINE\,
//                        HKEY_CURRENT_USER\) for the other root
//   [-HKLM\Key\Path]     removes the key with all its subkeys; value lines
//                        after it are ignored until the next key line
//   Name=text            a single text
//   Name@expand=text     an expandable text (kept unexpanded)
//   Name@multi=a|b|c     a list of texts ("Name@multi=" is an empty list)
//   Name@number=12       a number (decimal, or hexadecimal with "0x"; 0 to
//                        4294967295)
//   -Name=               removes the value ("-Name" alone also does)
// Names are trimmed, values too. A value of the same name (any letter case)
// is replaced in place. Lines that fit none of these forms, value lines
// before the first key line and a file that is not text at all are
// ignored; reading the file never fails.
namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

struct RegistryValue {
    enum class Kind { Text, ExpandableText, TextList, Number };
    Kind kind = Kind::Text;
    QString text;       // Text, ExpandableText, Number (decimal)
    QStringList texts;  // TextList
    bool isSingleText() const { return kind == Kind::Text || kind == Kind::ExpandableText; }
};

class Registry {
  public:
    // Loads the live keys and then the override file, if any. The reference
    // stays valid until reload().
    static const Registry& instance();
    // Forget the loaded keys, so the next instance() reads them again (tests
    // that change TARVENOR_REGISTRY).
    static void reload();

    // Key paths use "\" and are matched without regard to letter case.
    bool keyExists(RegistryRoot root, const QString& key) const;
    std::optional<RegistryValue> value(RegistryRoot root, const QString& key,
                                       const QString& name) const;
    // The value as text: a single text as it is, a number as its decimal text,
    // a list of texts or a missing value empty.
    QString text(RegistryRoot root, const QString& key, const QString& name) const;
    // Names of the direct subkeys, in the order the sources list them.
    QStringList subkeyNames(RegistryRoot root, const QString& key) const;

    // Parses an override file's text into this registry (used by instance()).
    void applyOverrides(const QString& fileText);
    // Adds the keys read from this system.
    void loadLive();

  private:
    struct Key {
        QString path;  // root and key, as first written
        QList<QPair<QString, RegistryValue>> values;
    };
    QList<Key> m_keys;  // in the order they were added; parents before children

    static QString fullPath(RegistryRoot root, const QString& key);
    const Key* find(const QString& fullKey) const;
    Key& findOrAdd(const QString& fullKey);
    void remove(const QString& fullKey);
    void setValue(const QString& fullKey, const QString& name, const RegistryValue& value);
    void removeValue(const QString& fullKey, const QString& name);
};

}  // namespace platform
