package main

import "hostrecords"

// The host's records, declared once in tests/hostrecords and named here.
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

// Host is a fake host service with the calls the plug-in makes.
type Host struct {
	Org      Organization
	Received []PluginMetadata
}

func (h *Host) ApiEndpoint(_ string, reply *string) error {
	*reply = "https://api.example.test"
	return nil
}

func (h *Host) IsLoggedIn(_ string, reply *bool) error {
	*reply = false
	return nil
}

func (h *Host) GetCurrentOrg(_ string, reply *Organization) error {
	*reply = h.Org
	return nil
}

func (h *Host) AccessToken(_ string, reply *string) error {
	return errorString("Access token has expired: log in again")
}

func (h *Host) SetPluginMetadata(md PluginMetadata, reply *bool) error {
	h.Received = append(h.Received, md)
	*reply = true
	return nil
}

type errorString string

func (e errorString) Error() string { return string(e) }
