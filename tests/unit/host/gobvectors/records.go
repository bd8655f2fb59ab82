package main

// The host's records are declared once, in tests/hostrecords.
import . "hostrecords"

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
