// The extended attributes of a file (ACLs among them, stored as system.posix_acl_*), for the
// replacer that writes a new file in place of an old one.
#pragma once

namespace platform {

// Copies every extended attribute of the open file `from` onto the open file `to`. The ones the
// system gives each new file itself (security.*, such as an SELinux label) are copied where
// that is allowed and otherwise left as the system set them. An access ACL that `to` took from
// its directory's default ACL is removed where `from` has none (Linux), so that `to` grants
// no one more than `from` did. Gives 0, or the errno of the first other attribute that could
// not be copied or removed.
int CopyExtendedAttributes(int from, int to);

}  // namespace platform
