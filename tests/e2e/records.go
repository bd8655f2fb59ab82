// Package e2e runs the built kx binary the way the cf host does, against a fake host
// (net/rpc over gob, the host's own protocol) and a local HTTPS service.
//
// The host's records are declared once, in tests/hostrecords; this file names them here.
package e2e

import "hostrecords"

type (
	VersionType              = hostrecords.VersionType
	Usage                    = hostrecords.Usage
	Command                  = hostrecords.Command
	PluginMetadata           = hostrecords.PluginMetadata
	Organization             = hostrecords.Organization
	OrganizationFields       = hostrecords.OrganizationFields
	QuotaFields              = hostrecords.QuotaFields
	Space                    = hostrecords.Space
	SpaceFields              = hostrecords.SpaceFields
	GetSpace_Model           = hostrecords.GetSpace_Model
	GetSpaces_Model          = hostrecords.GetSpaces_Model
	GetSpace_Orgs            = hostrecords.GetSpace_Orgs
	GetSpace_Apps            = hostrecords.GetSpace_Apps
	GetSpace_ServiceInstance = hostrecords.GetSpace_ServiceInstance
	GetSpace_Domains         = hostrecords.GetSpace_Domains
	GetSpace_SecurityGroup   = hostrecords.GetSpace_SecurityGroup
	GetSpace_SpaceQuota      = hostrecords.GetSpace_SpaceQuota
)
