package main

// The host's records, declared as the host declares them.

type VersionType struct{ Major, Minor, Build int }

type Usage struct {
	Usage   string
	Options map[string]string
}

type Command struct {
	Name, Alias, HelpText string
	UsageDetails          Usage
}

type PluginMetadata struct {
	Name           string
	Version        VersionType
	LibraryVersion VersionType
	MinCliVersion  VersionType
	Commands       []Command
}

type QuotaFields struct {
	Guid, Name                       string
	MemoryLimit, InstanceMemoryLimit int64
	RoutesLimit, ServicesLimit       int
	NonBasicServicesAllowed          bool
}

type OrganizationFields struct {
	Guid, Name      string
	QuotaDefinition QuotaFields
}

type Organization struct{ OrganizationFields }

type SpaceFields struct{ Guid, Name string }

type Space struct{ SpaceFields }

type GetSpaces_Model struct{ Guid, Name string }

type GetSpace_Orgs struct{ Guid, Name string }

type GetSpace_Apps struct{ Name, Guid string }

type GetSpace_ServiceInstance struct{ Guid, Name string }

type GetSpace_Domains struct {
	Guid, Name, OwningOrganizationGuid string
	Shared                             bool
}

type GetSpace_SecurityGroup struct {
	Name, Guid string
	Rules      []map[string]interface{}
}

type GetSpace_SpaceQuota struct {
	Guid, Name                       string
	MemoryLimit, InstanceMemoryLimit int64
	RoutesLimit, ServicesLimit       int
	NonBasicServicesAllowed          bool
}

type GetSpace_Model struct {
	GetSpaces_Model
	Organization     GetSpace_Orgs
	Applications     []GetSpace_Apps
	ServiceInstances []GetSpace_ServiceInstance
	Domains          []GetSpace_Domains
	SecurityGroups   []GetSpace_SecurityGroup
	SpaceQuota       GetSpace_SpaceQuota
}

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
