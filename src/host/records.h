// The host's records as gob sees them: the metadata we send and the replies we read.
#pragma once

#include <string>

#include "common/result.h"
#include "host/cli_connection.h"
#include "host/gob.h"

namespace host::records {

// PluginMetadata as the host declares it, less LibraryVersion (only newer hosts know it).
const gob::TypePtr& PluginMetadataType();
gob::Value MetadataValue(const PluginMetadata& metadata);

// Replies. A reply of another shape is an error whose text says what came instead.
common::Result<std::string> StringReply(const gob::Value& reply);
common::Result<bool> BoolReply(const gob::Value& reply);
// Organization: the embedded OrganizationFields' Guid and Name.
common::Result<Org> OrgReply(const gob::Value& reply);
// Space: the embedded SpaceFields' Guid and Name.
common::Result<Space> SpaceReply(const gob::Value& reply);
// GetSpace_Model: the embedded GetSpaces_Model's Guid and Name.
common::Result<Space> GetSpaceReply(const gob::Value& reply);

}  // namespace host::records
